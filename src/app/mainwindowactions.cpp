/*
 * Skips an empty command, because calling one would throw std::bad_function_call.
 */
#include "app/mainwindowactions.h"

#include "core/errorreport.h"

void runAction(const MainWindowActions::Command &command)
{
    if (command)
        ErrorReport::reported(command);
}
