#pragma once

#include "sitereply.h"

#include <QByteArray>
#include <QString>

// Each song's cover, at "/cover/<id>": the picture embedded in its tags, else
// a cover.jpg, folder.jpg or front.* in its folder (TagPicture). The reply
// carries the validators of the file the picture came from, so a client
// revalidates it as it does the media, and a changed file is a new picture.
// Read on each request, nothing kept; safe from several threads at once.
namespace Covers {

// The site-relative address of a song's cover.
QString address(const Song &song);

// The cover reply for path "/cover/<id>" (id checked by the caller): the
// picture with its own Content-Type, or 404 when the song has none.
SiteReply reply(const Song *song);

} // namespace Covers
