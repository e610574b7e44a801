#include "CalGridView.h"

#include "CalGridDelegate.h"

#include <QItemSelectionModel>

namespace {

// Refuses a move of the current cell that the view's check turns down.
class CheckedSelectionModel : public QItemSelectionModel
{
public:
    CheckedSelectionModel(QAbstractItemModel* model, const CalGridView::BeforeCurrentMove* check,
                          QObject* parent)
        : QItemSelectionModel(model, parent), check(check)
    {
    }

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Only a move to another cell is checked: a click on the current cell moves nothing.
        if (index.isValid() && index != currentIndex() && *check && !(*check)(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    const CalGridView::BeforeCurrentMove* check;
};

} // namespace

CalGridView::CalGridView(QWidget* parent) : QTableView(parent) {}

void CalGridView::setModel(QAbstractItemModel* model)
{
    QItemSelectionModel* previous = selectionModel();
    QTableView::setModel(model);
    QItemSelectionModel* created = selectionModel();
    setSelectionModel(new CheckedSelectionModel(model, &beforeCurrentMove, this));
    if (created != previous)
        delete created;
}

bool CalGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool wasEditing = state() == EditingState;
    const bool result = QTableView::edit(index, trigger, event);
    if (!wasEditing && state() == EditingState) {
        editorOpen = true;
        committed = false;
        editIndex = index;
    }
    return result;
}

void CalGridView::commitData(QWidget* editor)
{
    committed = true;
    QTableView::commitData(editor);
}

void CalGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Hand the cell over before the view moves on, so a Tab that opens the next editor
    // does not count as still editing this one.
    if (editorOpen) {
        editorOpen = false;
        closingEditor = true;
        if (!committed && editIndex.isValid())
            model()->setData(editIndex, editor->property(CalGridDelegate::OriginalTextProperty),
                             Qt::EditRole);
        const bool taken = !editIndex.isValid() || !editEnded || editEnded(editIndex);
        closingEditor = false;
        // A failed hand-over stops on its cell, as it would had the move never begun.
        if (!taken &&
            (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem))
            hint = QAbstractItemDelegate::NoHint;
    }
    QTableView::closeEditor(editor, hint);
}
