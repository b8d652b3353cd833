/*
 * Keeps one running instance per user and program folder through a local socket. ServerName joins
 * the user id with the first 12 hex digits of the SHA-1 of ProgramFolder(), e.g. "orvelle-1000-"
 * followed by those digits; AnotherInstanceRuns connects to that name and sends "raise\n", and
 * Listen on the first instance answers such data by calling the stored callback.
 */
#include "core/ui/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QWidget>
#include <unistd.h>

#include "core/program_folder.h"

namespace orv {

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

QString TSingleInstance::ServerName() {
  const QByteArray folder = QByteArray::fromStdString(ProgramFolder());
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12));
  return QString("orvelle-%1-%2").arg(::getuid()).arg(hash);
}

bool TSingleInstance::AnotherInstanceRuns() {
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  // Nobody answering within 500 ms means this process is the first.
  if (!socket.waitForConnected(500)) return false;
  socket.write("raise\n");
  socket.waitForBytesWritten(500);
  socket.disconnectFromServer();
  return true;
}

void TSingleInstance::Listen(std::function<void()> raise) {
  raise_ = std::move(raise);
  // A stale socket file left by a crashed instance would block listening.
  QLocalServer::removeServer(ServerName());
  server_.listen(ServerName());
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        // Each client is deleted after its first read, whatever it sent; raise_ runs only for data
        // starting with "raise" and only when a callback was given.
        if (client->readAll().startsWith("raise") && raise_) raise_();
        client->deleteLater();
      });
    }
  });
}

void RaiseWindow(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace orv
