#pragma once
// Settings files in the Windows ini format: "[section]" lines and "key=value" lines. Sections and
// keys are found without regard to case, values are raw text, a Boolean is an integer other than 0.
// Every write goes to disk at once (a temporary file renamed over the old one). Files are written
// in UTF-8 unless the owner asks for GBK (files the Windows programs of the shop read too); files
// in GBK carried over from Windows are read either way.

#include <QString>
#include <QStringList>
#include <vector>

namespace till {

class IniFile {
 public:
  enum class Encoding { Utf8, Gbk };  // Gbk: GBK bytes and CR LF line ends

  explicit IniFile(QString path);

  void setWriteEncoding(Encoding e) { encoding_ = e; }
  Encoding writeEncoding() const { return encoding_; }

  const QString& fileName() const { return path_; }
  void reload();

  QString readString(const QString& section, const QString& key, const QString& def = {}) const;
  int readInteger(const QString& section, const QString& key, int def = 0) const;  // text that is no integer → def
  bool readBool(const QString& section, const QString& key, bool def = false) const;
  double readFloat(const QString& section, const QString& key, double def = 0) const;

  // Each returns false when the file could not be written (the value is kept in memory).
  bool writeString(const QString& section, const QString& key, const QString& value);
  bool writeInteger(const QString& section, const QString& key, int value);
  bool writeBool(const QString& section, const QString& key, bool value);
  bool writeFloat(const QString& section, const QString& key, double value);

  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;
  QStringList sections() const;
  QStringList keys(const QString& section) const;
  bool eraseSection(const QString& section);
  bool deleteKey(const QString& section, const QString& key);

  const QString& lastError() const { return lastError_; }

 private:
  struct Entry {
    QString key;  // empty: a comment or blank line kept as it was
    QString value;
  };
  struct Section {
    QString name;
    std::vector<Entry> entries;
  };
  const Section* findSection(const QString& name) const;
  Section* findSection(const QString& name);
  const Entry* findEntry(const QString& section, const QString& key) const;
  bool save();

  QString path_;
  std::vector<Section> sections_;  // sections_[0] holds lines before the first section header
  QString lastError_;
  Encoding encoding_ = Encoding::Utf8;
};

}  // namespace till
