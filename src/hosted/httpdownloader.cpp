#include "hosted/httpdownloader.h"

#include "core/schemes.h"
#include "core/text.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Makes a new file in the folder of fileName and renames it onto that name,
// returning its open descriptor (-1 on failure). Whatever stood at the name (a
// link to a file elsewhere, a file with more hard links, a FIFO) is replaced,
// never written through: rename moves the name, it follows no link.
int newFileInPlace(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temporary =
            folder + "/.tunvale-"
            + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".part";
        const int fd = ::open(temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (std::rename(temporary.constData(), target.constData()) != 0) {
            ::close(fd);
            ::unlink(temporary.constData());
            return -1;
        }
        return fd;
    }
    return -1;
}

int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A Chinese text for a failed transfer.
QString failureMessage(const QNetworkReply *reply)
{
    const int status = httpStatus(reply);
    if (status >= 400)
        return QStringLiteral("服务器拒绝了下载请求（HTTP %1）").arg(status);
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("无法连接服务器");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("连接超时");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器中断了连接");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("重定向次数过多");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器重定向到了不安全的地址");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("无法建立安全连接");
    default:
        return QStringLiteral("下载失败（%1）").arg(reply->errorString());
    }
}

} // namespace

HttpDownloader::HttpDownloader(QObject *parent)
    : Downloader(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

HttpDownloader::~HttpDownloader()
{
    dropReply();
}

void HttpDownloader::start(const QString &url, const QString &fileName)
{
    if (m_state != State::Idle)
        return;
    m_state = State::Running;
    const quint64 transfer = ++m_transfer;
    m_fileName = fileName;
    m_announced = -1;
    m_received = 0;

    const QUrl address = QUrl::fromEncoded(Text::percentEncodeAddress(url));
    if (!address.isValid() || address.host().isEmpty()
        || !Schemes::allows(address.scheme(), Schemes::Use::Fetch)) {
        const QString message = QStringLiteral("无法下载这个地址：%1").arg(url);
        QMetaObject::invokeMethod(
            this,
            [this, transfer, message] {
                if (transfer == m_transfer && m_state == State::Running)
                    end(false, message);
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(address);
    request.setRawHeader("Accept", "*/*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("UtilMind HTTPGet"));
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Set by hand, so Qt leaves the bytes as they come and the length holds.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(m_timeout);

    m_reply = m_manager->get(request);
    // Keeps memory bounded while a handler runs a nested event loop.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownloader::readBlocks);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownloader::onFinished);
}

void HttpDownloader::abort()
{
    if (m_state == State::Running)
        end(false, QStringLiteral("下载已中止"));
}

bool HttpDownloader::busy() const
{
    return m_state != State::Idle;
}

void HttpDownloader::setTimeout(int milliseconds)
{
    m_timeout = std::max(milliseconds, 1);
}

void HttpDownloader::setCompleteWithoutLength(bool on)
{
    m_completeWithoutLength = on;
}

bool HttpDownloader::readBlocks()
{
    if (!m_reply->isOpen() || m_reply->bytesAvailable() <= 0)
        return true;
    if (!m_file.isOpen()) {
        // An error page is no part of the file; the failure is reported when
        // the reply finishes.
        if (httpStatus(m_reply) >= 400) {
            m_reply->readAll();
            return true;
        }
        if (!openFile())
            return false;
    }
    const quint64 transfer = m_transfer;
    const QPointer<HttpDownloader> self(this);
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray block = m_reply->read(kBlockSize);
        if (block.isEmpty())
            break;
        if (m_file.write(block) != block.size()) {
            end(false, QStringLiteral("无法写入文件：%1").arg(m_fileName));
            return false;
        }
        m_received += block.size();
        emit progress(std::max<qint64>(m_announced, 0), m_received);
        if (!self || transfer != m_transfer || m_state != State::Running)
            return false; // a handler aborted the transfer or deleted the downloader
    }
    return true;
}

void HttpDownloader::onFinished()
{
    if (!readBlocks())
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        end(false, failureMessage(m_reply));
        return;
    }
    if (!m_file.isOpen() && !openFile())
        return; // an empty body still makes the file
    if (m_announced < 0 && !m_completeWithoutLength) {
        end(false, QStringLiteral("服务器没有告知文件大小，无法确认文件完整"));
        return;
    }
    if (m_announced >= 0 && m_received != m_announced) {
        end(false, QStringLiteral("文件不完整：收到 %1 字节，应为 %2 字节")
                       .arg(m_received)
                       .arg(m_announced));
        return;
    }
    end(true, QString());
}

bool HttpDownloader::openFile()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_announced = length.isValid() ? length.toLongLong() : -1;
    const int fd = m_fileName.isEmpty() ? -1 : newFileInPlace(m_fileName);
    // Unbuffered: every reported block is in the file, also after an abort.
    if (fd < 0
        || !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        end(false, QStringLiteral("无法创建文件：%1").arg(m_fileName));
        return false;
    }
    return true;
}

// Ends the running transfer and emits its end signal; busy() stays true until
// the handlers have returned.
void HttpDownloader::end(bool complete, const QString &message)
{
    dropReply();
    if (m_file.isOpen())
        m_file.close();
    m_state = State::Ending;
    const QPointer<HttpDownloader> self(this);
    if (complete)
        emit doneFile(m_fileName, m_received);
    else
        emit error(message);
    if (self)
        m_state = State::Idle;
}

void HttpDownloader::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
