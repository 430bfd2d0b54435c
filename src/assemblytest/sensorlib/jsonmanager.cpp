/*
 * Loads a JSON file's top-level object into a variant map and saves that map again. The preset map
 * is a separate copy: a read fills it from the document, or puts it into a document that has none,
 * while a write takes the document map alone.
 */
#include "jsonmanager.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

JSONManager::JSONManager(const QString &filePath, QObject *parent) : QObject(parent), filePath(filePath) {}

void JSONManager::slot_ReadJSON()
{
    QFile file(filePath);
    // ReadWrite creates a missing file, so a new path reads as empty text and gives an empty map.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) {
        qDebug() << "__WARNNG__ : " << filePath << "not found. Cannot read.";
        return;
    }
    _jsonVariantMap = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    if (!_jsonVariantMap.contains("presetMap"))
        _jsonVariantMap.insert("presetMap", presetMap);
    else
        presetMap = getVariantFromJsonVariantMap("presetMap").toMap();
    file.close();
}

void JSONManager::slot_WriteJSON()
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "__WARNNG__ : " << filePath << "not found. Cannot write.";
        return;
    }
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(_jsonVariantMap)).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !file.commit())
        qDebug() << "__WARNNG__ : " << filePath << "not found. Cannot write.";
}

QVariant JSONManager::getVariantFromJsonVariantMap(const QString &name)
{
    const auto entry = _jsonVariantMap.constFind(name);
    if (entry != _jsonVariantMap.cend())
        return *entry;
    qDebug() << "__WARNNG__ calling getVariantFromJsonVariantMap(" << name << "): "
             << " name argument not found in _jsonVariantMap";
    // An unknown name gives the number -1, which is a valid variant, so isValid() does not reveal
    // the miss.
    return QVariant(-1);
}
