#pragma once

#include "GridCellPainter.h"

#include <QStyledItemDelegate>
#include <functional>

// Paints every data cell through the window's cell painter and edits in place with the
// cell's edit mask. The editor hands its text over at every change, as typed.
class CalGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using PaintCell = std::function<void(QPainter& painter, const QModelIndex& index, const QRect& rect,
                                         const CellDrawState& state)>;
    using EditMask = std::function<QString(const QModelIndex& index)>;
    using EditText = std::function<void(const QModelIndex& index, const QString& text)>;

    // Property of an editor: the cell's text when the editor took it, for a cancelled edit.
    static constexpr char OriginalTextProperty[] = "originalText";

    CalGridDelegate(PaintCell paintCell, EditMask editMask, EditText editText, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The text as the cell receives it: a blank at every empty digit position.
    static QString editorText(const QWidget* editor);

private:
    PaintCell paintCell;
    EditMask editMask;
    EditText editText;
};
