// The Qt side of drag-and-drop: a data object's formats as the MIME data of
// a drag, and the mapping of drop effects, actions and keys.
#pragma once

#include "win/data_object.h"

#include <QHash>
#include <QMimeData>
#include <QStringList>

#include <string>

namespace kvole {

// MIME data made from a data object on request (one reference kept).
class CDragMime final : public QMimeData {
public:
    explicit CDragMime(IDataObject* data);
    ~CDragMime() override;
    IDataObject* Data() const { return m_data; }
    // The drag is over: the object is let go, though Qt deletes the MIME
    // data only later.
    void Detach();
    QStringList formats() const override { return m_types; }
    bool hasFormat(const QString& mime) const override { return m_types.contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override;

private:
    QByteArray Bytes(const QString& mime) const;

    IDataObject* m_data;
    QStringList m_types;
    QHash<QString, CLIPFORMAT> m_sources; // the format each type is made from
    mutable bool m_written = false;
    mutable std::string m_file;
};

// The file that "FileGroupDescriptor" and "FileContents" describe, written
// into a new private folder; its path, or empty when it cannot be.
std::string WriteDescribedFile(IDataObject* data);

Qt::DropActions ActionsOfEffects(DWORD effects);
DWORD EffectOfAction(Qt::DropAction action);
DWORD EffectsOfActions(Qt::DropActions actions);
DWORD KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

} // namespace kvole
