#pragma once
// The data root (`AppPath`): `--home DIR`, else $TILL_HOME, else ~/.local/share/till. It holds
// Default.ini, PrintFormat.ini, DATA/ (the local account-set file zt.db and file account sets),
// backup/, Picture/, PrintFormatDJ/, PrintFormatBB/ and Sound/.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace till {

// The data root chosen by the arguments and the environment, absolute, with a trailing "/".
QString resolveAppPath(const QStringList& args);
// Sets app().AppPath and makes the folders of the data root.
void setAppPath(const QString& root);

// A path read from settings or the database ("\" or "/"): absolute paths stay, relative ones are
// taken under the data root; a leading "data" folder is the DATA folder.
QString appFile(const QString& path);
// The file of a file account set (`DBName1`), always inside the data root: a bare name lives in
// the DATA folder, a path (as appFile() reads it) stays; a name without an extension gets ".db".
// Empty for an empty name, and, with `refusal` saying why (naming the path and the data root),
// for a path that leads out of the data root and for the local account-set file.
QString accountSetFilePath(const QString& dbName1, QString* refusal = nullptr);
// The DATA folder, with a trailing "/".
QString dataDir();
// The local account-set file.
QString localFilePath();
// A name from the database or a settings file reduced to one file-name component, so it stays
// inside its folder ("..\x.frf" → "x.frf"; "", "." and ".." → "").
QString safeFileName(const QString& name);
// Replaces the file's contents whole or not at all (a temporary file renamed over the old one).
// False with the reason when it could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

}  // namespace till
