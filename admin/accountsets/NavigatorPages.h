#pragma once
// The navigator pages of the back office, unpacked by the account-set upgrade: the program's zip
// resource "Navigator" (type "MyRes") is written to a temporary zip file in the data root,
// extracted into the folder Navigator there, and the zip is deleted. The pages belong to the
// back office: this program carries no such resource, and the upgrade then skips the step.

#include <QString>

namespace till::admin {

// The path of a resource of the program: ":/" + type + "/" + name.
QString resourcePath(const QString& type, const QString& name);

// Writes the resource to `file` (replacing it); false on any error, a missing resource included.
bool SaveResourceToFile(const QString& type, const QString& name, const QString& file);

// The most an archive may unpack to, all its entries together, and the most entries it may hold.
inline constexpr qint64 kMaxUnpackedBytes = qint64(64) << 20;
inline constexpr qint64 kMaxArchiveEntries = 10000;
// The most parts (folders, and the file) an entry's name may have: the pages go a few folders deep.
inline constexpr int kMaxEntryDepth = 64;

// Extracts every entry of a zip file into `folder`, recreating sub-folders, always overwriting
// and keeping each file's modification time and executable bits. The entries are unpacked into a
// folder of their own beside `folder` and moved into it only when every one succeeded. An entry
// whose name would leave the folder (an absolute name, ".."), lies more than kMaxEntryDepth folders
// down or that is a symbolic link is refused, and so is an archive of more than kMaxArchiveEntries
// entries or kMaxUnpackedBytes unpacked (claimed or given). False when the file is missing, is no zip archive or on any error; `folder`
// is then as it was.
bool UnzipToFolder(const QString& zipFile, const QString& folder);

// The upgrade's step: `archive` (a resource or file path; by default the program's "Navigator"
// resource) goes to <appPath>temp.zip, is extracted into <appPath>Navigator and temp.zip is
// deleted. A missing or broken archive is skipped without a message. True when unpacked.
bool UnpackNavigator(const QString& appPath, const QString& archive = resourcePath(QStringLiteral("MyRes"),
                                                                                   QStringLiteral("Navigator")));

}  // namespace till::admin
