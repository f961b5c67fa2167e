/*
 * Keeps a whole ini file in memory as an ordered list of sections, each an ordered list of
 * entries, and writes the whole list back after every change. reload parses the file into
 * sections_. The find helpers locate a section or a key without regard to case for the read and
 * write methods. Every write, erase or delete ends in save, which rebuilds the text from sections_
 * and replaces the file. Because sections_[0] always exists and stands for the lines above the
 * first header, named sections start at index 1 in every loop.
 */
#include "core/IniFile.h"

#include "core/text/Gbk.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace till {

IniFile::IniFile(QString path) : path_(std::move(path)) { reload(); }

void IniFile::reload() {
  sections_.clear();
  // The unnamed leading section is pushed first, so sections_.back() exists for lines above any
  // header; it stays even when the file cannot be opened.
  sections_.push_back(Section{});
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  QString text;
  {
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are decoded as GBK instead; valid UTF-8 is never reread as
    // GBK.
    if (utf8.hasError()) text = fromGbk(bytes);
  }
  // A leading byte-order mark is dropped so it does not become part of the first key or header.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  for (QString line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QString t = line.trimmed();
    // "[Main]" gives mid(1, 4) = "Main"; any text after the first "]" is ignored.
    if (t.startsWith(u'[') && t.contains(u']')) {
      sections_.push_back(Section{t.mid(1, t.indexOf(u']') - 1).trimmed(), {}});
      continue;
    }
    const int eq = t.indexOf(u'=');
    // An "=" at position 0, or a line starting with ";", is not a key; " Port = 80 " becomes key
    // "Port" and value "80".
    if (eq > 0 && !t.startsWith(u';')) {
      sections_.back().entries.push_back(Entry{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()});
    } else if (!t.isEmpty()) {
      sections_.back().entries.push_back(Entry{QString(), line});
    }
  }
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
  // Index 0 is skipped, so the leading unnamed section is never found by name; with duplicate
  // headers the first one wins.
  for (size_t i = 1; i < sections_.size(); ++i)
    if (sections_[i].name.compare(name, Qt::CaseInsensitive) == 0) return &sections_[i];
  return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name) {
  // The non-const overload reuses the const search; the cast is sound because it is only reached
  // through a non-const object.
  return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

const IniFile::Entry* IniFile::findEntry(const QString& section, const QString& key) const {
  const Section* s = findSection(section);
  if (!s) return nullptr;
  for (const Entry& e : s->entries)
    if (!e.key.isEmpty() && e.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0) return &e;
  return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  const Entry* e = findEntry(section, key);
  return e ? e->value : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  const Entry* e = findEntry(section, key);
  if (!e) return def;
  bool ok = false;
  const QString v = e->value.trimmed();
  int i = v.toInt(&ok);
  // Decimal is tried first; only when that fails are "0x", "0X" and "$" prefixes read as
  // hexadecimal, so "0x1F" and "$1F" both give 31 while "12abc" gives def.
  if (!ok && (v.startsWith(u"0x") || v.startsWith(u"0X") || v.startsWith(u'$'))) i = v.mid(v.startsWith(u'$') ? 1 : 2).toInt(&ok, 16);
  return ok ? i : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  // def goes in as 1 or 0; any integer other than 0 reads true, and text that is not an integer
  // gives def back.
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
  const Entry* e = findEntry(section, key);
  if (!e) return def;
  bool ok = false;
  const double d = e->value.trimmed().toDouble(&ok);
  return ok ? d : def;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  Section* s = findSection(section);
  if (!s) {
    // An unknown section is appended at the end of the file with the name spelled as the caller
    // gave it.
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  QString v = value;
  // Line breaks become spaces so a value cannot split into an extra line that reload would read as
  // another key or header.
  v.replace(u'\n', u' ').replace(u'\r', u' ');
  bool found = false;
  for (Entry& e : s->entries)
    if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
      e.value = v;
      found = true;
      break;
    }
  if (!found) s->entries.push_back(Entry{key, v});
  // The change stays in memory even when save fails, so a later successful save also writes it.
  return save();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
  return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value) {
  // Fifteen significant digits, so 0.1 is written as "0.1" and not as its longer binary expansion.
  return writeString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const { return findEntry(section, key) != nullptr; }

QStringList IniFile::sections() const {
  QStringList out;
  for (size_t i = 1; i < sections_.size(); ++i) out << sections_[i].name;
  return out;
}

QStringList IniFile::keys(const QString& section) const {
  QStringList out;
  if (const Section* s = findSection(section))
    for (const Entry& e : s->entries)
      if (!e.key.isEmpty()) out << e.key;
  return out;
}

bool IniFile::eraseSection(const QString& section) {
  for (size_t i = 1; i < sections_.size(); ++i)
    if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
      sections_.erase(sections_.begin() + long(i));
      return save();
    }
  // Only the first matching section is removed; erasing an absent section writes nothing and
  // reports success.
  return true;
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
  Section* s = findSection(section);
  if (!s) return true;
  for (size_t i = 0; i < s->entries.size(); ++i)
    if (!s->entries[i].key.isEmpty() && s->entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
      s->entries.erase(s->entries.begin() + long(i));
      return save();
    }
  return true;
}

bool IniFile::save() {
  const bool gbk = encoding_ == Encoding::Gbk;
  // GBK files get CR LF line ends, UTF-8 files LF.
  const QString eol = gbk ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // Section 0 has no header line, so its lines come first as they stand.
    if (i > 0) out += u'[' + s.name + u']' + eol;
    for (const Entry& e : s.entries) out += (e.key.isEmpty() ? e.value : e.key + u'=' + e.value) + eol;
  }
  // QSaveFile writes to a temporary file and commit renames it over the old one, so a failed save
  // leaves the previous file intact.
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly) || f.write(gbk ? toGbk(out) : out.toUtf8()) < 0 || !f.commit()) {
    // lastError_ keeps the reason of the last failed save and is cleared by the next successful
    // one.
    lastError_ = f.errorString();
    return false;
  }
  lastError_.clear();
  return true;
}

}  // namespace till
