#pragma once

#include <QString>

// Where Tunvale finds its own parts and keeps the user's files, decided once at
// start from the folder of the executable. Every folder ends with "/".
//
// A program folder that Tunvale may write (build/program, a copied folder, a
// USB stick) holds everything: tvl.ini, the lists, the skins and the web view
// module lie beside the executable, and so do they for a folder it may not
// write that holds its tvl.ini already. An installed program (a folder under
// /usr, one it may not write, or one with the install layout's shared folder
// PREFIX/share/tunvale/skin around it) finds its parts in the install layout
// around the executable (PREFIX/bin, PREFIX/share/tunvale, PREFIX/LIBDIR/tunvale)
// and keeps tvl.ini in $XDG_CONFIG_HOME/tunvale and the lists in
// $XDG_DATA_HOME/tunvale, in the same formats.
struct FileFolders
{
    QString program;     // the executable's folder
    QString settings;    // where tvl.ini lies
    QString lists;       // Song_history.txt, list_history.txt, ...
    QString skins;       // the shipped skins
    QString modules;     // tunvale-webview.so
    QString demoLibrary; // the demo songs the own site serves by default
    QString siteProgram; // the tunvale-site executable (a file, no "/")
    bool installed = false;

    // Everything beside the executable, as for a program folder it may write.
    static FileFolders beside(const QString &programDir);
    // Decides by the folder, as above; the user's folders are not created.
    static FileFolders forProgram(const QString &programDir);
    // Whether programDir is taken for an installed program's folder.
    static bool isInstalled(const QString &programDir);

    // The trace line that says which folders were chosen and why.
    QString describe() const;
};
