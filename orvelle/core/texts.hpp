// The window's Portuguese texts, byte for byte (UTF-8).
#pragma once

namespace orv::texts {

inline constexpr const char* programTitle = "Orvelle";
// The window's caption; a macro, so that the Windows face spells it wide.
#define ORVELLE_WINDOW_CAPTION "Sistema RVL - Driver para Fenmar"
inline constexpr const char* windowCaption = ORVELLE_WINDOW_CAPTION;
// The address label: the product's name, as the Windows version resource
// gives it (packaging/windows/version.rc.in), then the version
// (window_layout.hpp). A macro, to be joined with the version's literal.
#define ORVELLE_PRODUCT_NAME "clock drivers"
inline constexpr const char* done = "Ligação Terminada";
inline constexpr const char* lineFailure = "Erro na Porta Série ou na Comunicação.";
inline constexpr const char* readError = "Erro de leitura do relógio.Verifique os cabos!";
inline constexpr const char* systemError = "Erro no sistema.Solicite Assistência técnica.";
inline constexpr const char* fileFailure = "Erro: não foi possível gravar o ficheiro FEN4X.TXT.";
inline constexpr const char* outputNotDeleted = "Não foi possível apagar o ficheiro FEN4X.TXT.";
inline constexpr const char* logNotDeleted = "Não foi possível apagar o ficheiro FENLOG.TXT.";
inline constexpr const char* folderHeld = "A pasta da prova está a ser lida por outro programa.";
inline constexpr const char* hexPrompt = "Texto para ser convertido e enviado(Digitar em hex)";

} // namespace orv::texts
