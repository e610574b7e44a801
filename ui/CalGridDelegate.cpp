/*
 * Leaves the drawing of a cell and the handling of typed text to callbacks given at construction.
 * An editor gets its input mask first and is then filled from the model's edit role. From there
 * each user edit goes out through editText, and the final commit writes the same masked text to
 * the model.
 */
#include "CalGridDelegate.h"

#include "EditMask.h"

#include <QLineEdit>
#include <QPainter>

CalGridDelegate::CalGridDelegate(PaintCell paintCell, EditMask editMask, EditText editText, QObject* parent)
    : QStyledItemDelegate(parent), paintCell(std::move(paintCell)), editMask(std::move(editMask)),
      editText(std::move(editText))
{
}

void CalGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    CellDrawState state;
    state.focused = option.state.testFlag(QStyle::State_HasFocus);
    // The current cell always belongs to the grid's selection.
    state.selected = option.state.testFlag(QStyle::State_Selected) || state.focused;
    paintCell(*painter, index, option.rect, state);
}

QWidget* CalGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                       const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setInputMask(qtInputMask(editMask(index)));
    // A plain QModelIndex can go stale while the editor is open; the persistent one follows its
    // cell and turns invalid once the cell is removed, which the lambda checks. textEdited fires
    // only for user input, so the setText in setEditorData does not call editText.
    const QPersistentModelIndex cell(index);
    connect(editor, &QLineEdit::textEdited, editor, [this, editor, cell] {
        if (cell.isValid())
            editText(cell, editorText(editor));
    });
    return editor;
}

void CalGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Keeps the model's own text, because the input mask can alter what the line edit holds after
    // setText.
    line->setProperty(OriginalTextProperty, text);
    line->setText(text);
    // A key that opens the editor replaces the whole text.
    line->selectAll();
}

void CalGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, editorText(editor), Qt::EditRole);
}

void CalGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& /*index*/) const
{
    editor->setGeometry(option.rect);
}

QString CalGridDelegate::editorText(const QWidget* editor)
{
    // displayText keeps the mask's blanks; text() would drop them.
    return static_cast<const QLineEdit*>(editor)->displayText();
}
