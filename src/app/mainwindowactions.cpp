#include "app/mainwindowactions.h"

#include "app/errorreport.h"

void runAction(const MainWindowActions::Command &command)
{
    if (command)
        ErrorReport::reported(command);
}
