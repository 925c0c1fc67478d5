#pragma once

#include "htmlpage.h"
#include "library.h"
#include "mediaconditions.h"

#include <optional>

// What the site answers to one request target: a page, or a media file.
struct SiteReply
{
    Page page;                  // the page; for media only its Content-Type is set
    const Song *media = nullptr; // the song whose file is to be sent, else nullptr
    // Of a page that stands for a file (a cover): its validators, sent as the
    // media's are and tested against the request's conditions.
    std::optional<MediaValidators> validators;
};
