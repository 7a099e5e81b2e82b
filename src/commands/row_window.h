// Parameters shared by browse and results, which read a window of rows.
#ifndef TABULO_COMMANDS_ROW_WINDOW_H_
#define TABULO_COMMANDS_ROW_WINDOW_H_

#include "commands/command_definition.h"

namespace tabulo {

// Declares start, count, fieldList (with the given description) and result.
void declareRowWindow(DescriptorRegistrar& registrar, const char16_t* fieldListDescription);

}  // namespace tabulo

#endif  // TABULO_COMMANDS_ROW_WINDOW_H_
