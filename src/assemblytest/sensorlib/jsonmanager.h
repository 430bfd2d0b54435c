/* A JSON file whose top-level object holds the presets under "presetMap". Reading takes the
   whole object; writing puts it back indented, replacing the file only once the new text is
   wholly written, so a failed write leaves the old file as it was. */
#ifndef RUVO_SENSORLIB_JSONMANAGER_H
#define RUVO_SENSORLIB_JSONMANAGER_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class JSONManager : public QObject {
    Q_OBJECT

public:
    explicit JSONManager(const QString &filePath = QString(), QObject *parent = nullptr);

    QVariant getVariantFromJsonVariantMap(const QString &name);

    void setFilePath(const QString &path) { filePath = path; }
    QMap<QString, QVariant> &documentMap() { return _jsonVariantMap; }
    QMap<QString, QVariant> &getPresetMap() { return presetMap; }

public slots:
    void slot_ReadJSON();
    void slot_WriteJSON();

private:
    QString filePath;
    QMap<QString, QVariant> _jsonVariantMap;
    QMap<QString, QVariant> presetMap;
};

#endif
