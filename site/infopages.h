#pragma once

#include "htmlpage.h"
#include "library.h"

// The home page, the guest book and the error pages of Tunvale's local site.
namespace InfoPages {

// "/": what Tunvale is and how to use it, in Chinese, with the library's size.
Page home(const Library &library);
// "/guestbook": the guest book and error report page.
Page guestbook();
// Status 404 and 400 pages.
Page notFound();
Page badRequest();

} // namespace InfoPages
