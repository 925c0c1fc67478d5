#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

// The content codings the site sends text in, chosen from a request's
// Accept-Encoding as HTTP says: a coding the peer gives q=0 is never used, "*"
// stands for the codings it does not name, and of those left the highest q
// wins, Brotli before gzip when they tie. Identity when neither is wanted.
namespace Compression {

enum class Coding { Identity, Brotli, Gzip };

Coding choose(const QByteArray &acceptEncoding);

// The Content-Encoding value of coding ("br", "gzip"); null for identity.
const char *name(Coding coding);

// True for the types sent compressed (text, and the textual application types).
bool compressible(const std::string &contentType);

// body in coding, at a quality that keeps a page well under a millisecond;
// false when the encoder failed (send the body as it is).
bool compress(Coding coding, std::string_view body, std::string *out);

} // namespace Compression
