#include "CalGridView.h"

#include "CalGridDelegate.h"

#include <QItemSelectionModel>
#include <QMetaObject>

namespace {

// Refuses a move of the current cell that the view turns down.
class CheckedSelectionModel : public QItemSelectionModel
{
public:
    CheckedSelectionModel(QAbstractItemModel* model, CalGridView* view)
        : QItemSelectionModel(model, view), view(view)
    {
    }

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Only a move to another cell is checked: a click on the current cell moves nothing.
        if (index.isValid() && index != currentIndex() && !view->mayMoveTo(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    CalGridView* view;
};

} // namespace

CalGridView::CalGridView(QWidget* parent) : QTableView(parent) {}

void CalGridView::setModel(QAbstractItemModel* model)
{
    QItemSelectionModel* previous = selectionModel();
    QTableView::setModel(model);
    QItemSelectionModel* created = selectionModel();
    setSelectionModel(new CheckedSelectionModel(model, this));
    if (created != previous)
        delete created;
}

bool CalGridView::endEdit()
{
    if (!editorOpen)
        return true;
    QWidget* editor = indexWidget(editIndex);
    if (!editor)
        return true;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return handOverTaken;
}

bool CalGridView::mayMoveTo(const QModelIndex& index)
{
    // A key that moves on reaches the view with the editor still open; a click has closed it
    // already, through the focus it took.
    if (!endEdit())
        return false;
    if (heldCell.isValid() && heldCell != index)
        return false;
    return !beforeCurrentMove || beforeCurrentMove(index);
}

bool CalGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // As in a string grid, only the current cell is edited: a double-click whose click was
    // refused the move (a failed hand-over keeps its cell) opens no editor elsewhere.
    if (trigger != NoEditTriggers && index != currentIndex())
        return false;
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
        handOverTaken = !editIndex.isValid() || !editEnded || editEnded(editIndex);
        closingEditor = false;
        if (!handOverTaken) {
            holdCurrentCell();
            // A failed hand-over stops on its cell, as it would had the move never begun.
            if (hint == QAbstractItemDelegate::EditNextItem ||
                hint == QAbstractItemDelegate::EditPreviousItem)
                hint = QAbstractItemDelegate::NoHint;
        }
    }
    QTableView::closeEditor(editor, hint);
}

void CalGridView::holdCurrentCell()
{
    // Whatever ended the edit (a key, a click on another cell, another window), the current
    // cell stays on the reading that failed, so the technician can correct it at once. A click
    // closes the editor through the focus it takes before it moves the current cell, so the
    // cell is held until that event is over; the next action moves freely.
    heldCell = editIndex;
    QMetaObject::invokeMethod(
        this, [this] { heldCell = QPersistentModelIndex(); }, Qt::QueuedConnection);
}
