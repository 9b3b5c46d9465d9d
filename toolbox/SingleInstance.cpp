// One instance per user: the local socket of later starts.
//
// A hand-over is "VTLI", a big-endian u32 count, then per path a big-endian
// u32 length and the path's bytes; the running side answers "OK" once it has
// the whole list, and only then opens the files.
#include "toolbox/SingleInstance.h"

#include "toolbox/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {

namespace {

// Passes file paths from a later start of the program to the one already running, over a local
// socket whose name both sides derive from the user id and a key. The sender checks the socket
// file, connects, checks the peer's user, writes one message and waits for the answer. The
// listener gathers bytes per connection, parses the whole buffer again at each arrival, answers
// once it is complete and queues the callback on the main loop. One process-wide Listener holds
// the server and the callback, and a non-null server is what counts as listening.
constexpr char kMagic[4] = {'V', 'T', 'L', 'I'};
constexpr char kAnswer[2] = {'O', 'K'};
constexpr int kClientPatienceMs = 5000;  // a start that goes quiet is dropped

struct Listener {
    std::unique_ptr<QLocalServer> server;
    HandedPathsProc proc;
    std::string path;
};

// Never destroyed: the application object may be gone at exit.
Listener& TheListener()
{
    static Listener* sListener = new Listener;
    return *sListener;
}

// 64-bit FNV-1a: the same in every build, so both starts agree on the name.
uint64_t StableHash(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string SocketFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder counts only when it is an absolute path to a directory this user owns;
    // otherwise the temporary folder is used. Both starts must come to the same folder, or they
    // look for different sockets.
    struct stat info {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid())
        return runtime;
    return QDir::tempPath().toStdString();
}

// Whether the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr descriptor)
{
    // The kernel supplies these credentials, not the peer's message. A bad descriptor or a failed
    // query counts as another user.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// fnfErr when nothing is there, permErr when it is not this user's socket.
OSStatus CheckSocketFile(const std::string& path)
{
    struct stat info {};
    // lstat doesn't follow links, so a symbolic link in the socket's place is seen as a link and
    // gives permErr.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? OSStatus(fnfErr) : StatusFromErrno(errno);
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return permErr;
    return noErr;
}

void AppendU32(QByteArray& bytes, uint32_t value)
{
    // Highest byte first: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

bool ReadU32(const QByteArray& bytes, qsizetype at, uint32_t* value)
{
    // With fewer than four bytes left, value stays untouched.
    if (at + 4 > bytes.size())
        return false;
    *value = 0;
    for (int i = 0; i < 4; ++i)
        *value = (*value << 8) | uint8_t(bytes[at + i]);
    return true;
}

// Incomplete means wait for more bytes; Refused is final, as no further bytes could make the
// message valid.
enum class Parse { Incomplete, Complete, Refused };

// The paths of a complete hand-over.
Parse ParseHandOver(const QByteArray& bytes, std::vector<std::string>* paths)
{
    // Compares as much of the mark as has arrived, so a wrong first byte is refused at once, while
    // an empty buffer still counts as incomplete.
    const qsizetype head = bytes.size() < 4 ? bytes.size() : 4;
    if (bytes.left(head) != QByteArray(kMagic, head))
        return Parse::Refused;
    if (bytes.size() < 8)
        return Parse::Incomplete;
    uint32_t count = 0;
    ReadU32(bytes, 4, &count);
    // Checked before the loop, so the count can't ask for more than kMaxHandedPaths entries.
    if (count > kMaxHandedPaths)
        return Parse::Refused;
    qsizetype at = 8;
    // Each call starts from the first path again; what an earlier, incomplete pass collected is
    // dropped.
    paths->clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadU32(bytes, at, &length))
            return Parse::Incomplete;
        // The length is bounded before it is used, so a sender can't make the buffer wait for a
        // huge path.
        if (length == 0 || length >= kMaxPathLength)
            return Parse::Refused;
        at += 4;
        if (at + qsizetype(length) > bytes.size())
            return Parse::Incomplete;
        std::string path(bytes.constData() + at, length);
        if (path.find('\0') != std::string::npos || path[0] != '/')
            return Parse::Refused;
        paths->push_back(std::move(path));
        at += qsizetype(length);
    }
    // Bytes after the last path are refused. For the single path "/a" the position goes 8, 12, 14,
    // so only a message of exactly 14 bytes is complete.
    return at == bytes.size() ? Parse::Complete : Parse::Refused;
}

void Serve(QLocalSocket* socket)
{
    if (!PeerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Shared with the readyRead handler, which keeps the bytes between arrivals; it goes when the
    // socket and its connections are deleted.
    auto buffer = std::make_shared<QByteArray>();
    auto* patience = new QTimer(socket);
    patience->setSingleShot(true);
    QObject::connect(patience, &QTimer::timeout, socket, [socket] { socket->abort(); });
    // Started once and not restarted by arriving data, so the limit covers the whole hand-over.
    // The timer is the socket's child and goes with it.
    patience->start(kClientPatienceMs);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        std::vector<std::string> paths;
        switch (ParseHandOver(*buffer, &paths)) {
        case Parse::Incomplete:
            return;
        case Parse::Refused:
            socket->abort();
            return;
        case Parse::Complete:
            break;
        }
        socket->write(kAnswer, sizeof kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        // Opened from the main loop, outside the socket's own signal.
        QTimer::singleShot(0, QCoreApplication::instance(), [paths] {
            // The callback is looked up when the queued call runs; if listening stopped in
            // between, it is empty and the paths are dropped.
            if (TheListener().proc)
                TheListener().proc(paths);
        });
    });
}

}  // namespace

std::string SingleInstanceSocketPath(const std::string& key)
{
    char name[64];
    // At most 40 characters: 8 for the prefix, 10 for the user id, a dash, 16 hex digits and 5 for
    // the ending, which fits the buffer.
    std::snprintf(name, sizeof name, "vantrel-%u-%016llx.sock", unsigned(::getuid()),
                  static_cast<unsigned long long>(StableHash(key)));
    return SocketFolder() + "/" + name;
}

OSStatus SendPathsToRunningInstance(const std::string& key, const std::vector<std::string>& paths, int timeoutMs)
{
    if (paths.size() > kMaxHandedPaths)
        return paramErr;
    const std::string socketPath = SingleInstanceSocketPath(key);
    if (const OSStatus err = CheckSocketFile(socketPath); err != noErr)
        return err;

    QByteArray message(kMagic, 4);
    AppendU32(message, uint32_t(paths.size()));
    for (const std::string& path : paths) {
        std::error_code ec;
        // The running instance has its own current folder, so a relative path must be resolved
        // here: "a.txt" given in /tmp goes out as "/tmp/a.txt". One unusable path fails the whole
        // call before anything is sent.
        std::string absolute = path.empty() || path[0] == '/' ? path : std::filesystem::absolute(path, ec).string();
        if (ec || absolute.empty() || absolute.size() >= kMaxPathLength || absolute.find('\0') != std::string::npos)
            return bdNamErr;
        AppendU32(message, uint32_t(absolute.size()));
        message.append(absolute.data(), qsizetype(absolute.size()));
    }

    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    // A socket file with nobody behind it refuses the connection and so ends as fnfErr, the same
    // as no file at all.
    if (!socket.waitForConnected(timeoutMs))
        return socket.error() == QLocalSocket::SocketTimeoutError ? OSStatus(kNetworkTimeOutErr) : OSStatus(fnfErr);
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return permErr;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        socket.abort();
        return kNetworkTimeOutErr;
    }
    QByteArray answer;
    // The two bytes may come separately. Bytes already buffered are taken before waiting, since no
    // new arrival would announce them.
    while (answer.size() < qsizetype(sizeof kAnswer)) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs))
            break;
        answer.append(socket.readAll());
    }
    socket.abort();
    return answer.startsWith(QByteArray(kAnswer, sizeof kAnswer)) ? OSStatus(noErr) : OSStatus(kNetworkTimeOutErr);
}

OSStatus ListenForOtherInstances(const std::string& key, HandedPathsProc proc)
{
    Listener& listener = TheListener();
    // The earlier listener must go first: with the same key, the probe below would find this
    // process's own socket and answer dupFNErr.
    StopListeningForOtherInstances();
    const std::string path = SingleInstanceSocketPath(key);
    const QString name = QString::fromStdString(path);

    // Listening would put a new socket in the place of whatever is there,
    // so what is there is looked at first.
    const OSStatus existing = CheckSocketFile(path);
    if (existing != noErr && existing != fnfErr)
        return existing;
    if (existing == noErr) {
        // A file alone doesn't show whether its owner still runs; only a connection that succeeds
        // does.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return dupFNErr;
        }
        // Left behind by an instance that is gone.
        QLocalServer::removeServer(name);
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        return ioErr;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = raw->nextPendingConnection())
            Serve(socket);
    });
    // Stored only once listening has succeeded, so a failed call leaves the listener empty. Moving
    // the pointer doesn't move the server, so raw stays valid.
    listener.server = std::move(server);
    listener.proc = std::move(proc);
    listener.path = path;
    return noErr;
}

void StopListeningForOtherInstances()
{
    Listener& listener = TheListener();
    if (listener.server) {
        listener.server->close();  // removes the socket file
        listener.server.reset();
    }
    listener.proc = nullptr;
    listener.path.clear();
}

bool IsListeningForOtherInstances()
{
    return TheListener().server != nullptr;
}

}  // namespace toolbox
