// What Admin's main sets up around its main window, shared with the test programs that run the
// program as it starts (the random walk): the process-wide hooks first, then, from the main
// window's creation to the end of its message loop, the shared pictures, the drag cursor and the
// area chooser of the log-in.
#pragma once

#include <memory>

class TChooseAreaForm;

// The log's names, the colour resolver, the boxes and the busy cursor of the connection and model
// layers. Once, after the application object.
void SetUpAdminProgram();

// The shared pictures, the service icons, the drag cursor, the log-in's area chooser and the grids'
// search setting, for as long as it lives (made after the main window, ended before it).
class TAdminDesktop
{
public:
    TAdminDesktop();
    ~TAdminDesktop();
    TAdminDesktop(const TAdminDesktop &) = delete;
    TAdminDesktop &operator=(const TAdminDesktop &) = delete;

private:
    std::unique_ptr<TChooseAreaForm> FChooseArea;
    bool FNewSearch = false;
};
