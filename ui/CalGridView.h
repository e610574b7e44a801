#pragma once

#include <QTableView>
#include <functional>

// The grid's table: asks before the current cell moves, and tells when an in-place edit ends
// (committed or cancelled, by any key, click or focus change).
class CalGridView : public QTableView
{
    Q_OBJECT

public:
    // False keeps the current cell where it is.
    using BeforeCurrentMove = std::function<bool(const QModelIndex& index)>;
    // Called once the editor has closed; the cell holds its final text (the old one when
    // cancelled). False when taking the edit over failed.
    using EditEnded = std::function<bool(const QModelIndex& index)>;

    explicit CalGridView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setBeforeCurrentMove(BeforeCurrentMove check) { beforeCurrentMove = std::move(check); }
    void setEditEnded(EditEnded handler) { editEnded = std::move(handler); }

    // True while the in-place editor is open, not once it is closing.
    bool inEditorMode() const { return state() == EditingState && !closingEditor; }
    // Ends an open in-place edit the way leaving its cell does: the editor's text is taken and
    // handed over. False when that hand-over failed; true when it went through or no editor was
    // open.
    bool endEdit();
    // Whether the current cell may move to index: an open edit ends first, and a failed
    // hand-over keeps the current cell on its cell; then the window's check.
    bool mayMoveTo(const QModelIndex& index);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void holdCurrentCell();

    BeforeCurrentMove beforeCurrentMove;
    EditEnded editEnded;
    bool editorOpen = false;
    bool closingEditor = false;
    bool committed = false;
    bool handOverTaken = true;
    QPersistentModelIndex editIndex;
    // The cell of a failed hand-over, until the event that ended the edit is over.
    QPersistentModelIndex heldCell;
};
