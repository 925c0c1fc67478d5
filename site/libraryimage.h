#pragma once

#include "folderwalk.h"
#include "library.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A built library as bytes, for the scan index: what Library builds from the
// songs (ids, singers, albums and their order, categories, charts), so that a
// start on a folder that has not changed takes it as it was built instead of
// building it again.
//
// A song is kept as its place in the listing the library was built from, so
// its path, size and time are the listing's own; its singer and album are its
// album's. Everything else is kept as the library holds it.
namespace LibraryImage {

// Appends the image of library, built from the files of listing below root,
// and of the scan's warnings to out; false, appending nothing, when a song is
// not one of listing's files or the library is not one Library builds.
bool put(QByteArray *out, const FolderWalk::Listing &listing, const QString &root,
         const Library &library, const QStringList &warnings);

// The library and warnings (appended) of an image written by put for the
// same listing and root; false for anything put would not have written.
bool read(QByteArrayView bytes, const QString &root, const FolderWalk::Listing &listing,
          Library *library, QStringList *warnings);

} // namespace LibraryImage
