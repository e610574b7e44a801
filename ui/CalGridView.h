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
    // cancelled). False when taking the edit over failed: Tab then does not go on editing.
    using EditEnded = std::function<bool(const QModelIndex& index)>;

    explicit CalGridView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void SetBeforeCurrentMove(BeforeCurrentMove check) { beforeCurrentMove = std::move(check); }
    void SetEditEnded(EditEnded handler) { editEnded = std::move(handler); }

    // True while the in-place editor is open, not once it is closing.
    bool InEditorMode() const { return state() == EditingState && !closingEditor; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    BeforeCurrentMove beforeCurrentMove;
    EditEnded editEnded;
    bool editorOpen = false;
    bool closingEditor = false;
    bool committed = false;
    QPersistentModelIndex editIndex;
};
