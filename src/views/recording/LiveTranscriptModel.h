#pragma once

#include "model/TranscriptSegment.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "speech/TranscriptSegmentListModel.h"

// The rows of the live transcript panel over the transcription collector's live segment list,
// with the texts each row shows. A row's speaker is the label it is shown under
// (LiveSpeakers): a line of the other side that diarization has not named yet is shown as the
// other side's, never under the user's "You". It follows the list change by change: an appended
// segment is one row insert; a change of rows (the speaker labelling pass) is dataChanged naming
// the roles that changed, for every row whose shown label or header changed (a label depends on
// the rows before); a reset of the list is a model reset. Main thread.
class LiveTranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The application state (a MeetingViewModel); its transcription collector's list is the
    // source. Anything else leaves the model empty.
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SegmentIdRole = Qt::UserRole + 1,
        TextRole,
        StartTimeRole,
        TimestampTextRole,
        SpeakerRole,  // the label the row is shown under; "" when none
        ShowSpeakerRole,  // the row opens its speaker's block: the label shows above its text
    };
    Q_ENUM(Role)

    explicit LiveTranscriptModel(QObject* parent = nullptr);

    QObject* viewModel() const { return m_viewModel; }
    void setViewModel(QObject* viewModel);
    // The list to follow directly (tests, benchmarks); setViewModel sets it too.
    void setSource(TranscriptSegmentListModel* source);
    TranscriptSegmentListModel* source() const { return m_source; }

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Whether row `row` shows its speaker label (false outside the list).
    bool showsSpeaker(int row) const;

signals:
    void viewModelChanged();
    void countChanged();

private:
    void attach();
    void onSourceInserted(int first, int last);
    void onSourceRemoved(int first, int last);
    void onSourceChanged(int top, int bottom);
    void resetFromSource();
    std::optional<QString> speakerAt(int row) const;
    void computeShown();
    // The label row `row` is shown under after a row shown under `previous`.
    std::optional<QString> labelOf(int row, const std::optional<QString>& previous) const;
    // Works out the labels again from row `from` on (at least through row `through`) and tells
    // the rows whose label or header changed, with `changes` (per row from `from`: the other
    // roles that changed) added. `previousBefore`: the label of the row before `from` as it was
    // before the change (for the header `from` had).
    void refreshLabels(int from, int through, const std::optional<QString>& previousBefore, std::vector<unsigned> changes);

    QPointer<QObject> m_viewModel;
    QPointer<TranscriptSegmentListModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    // The rows as last reported, so that a change can name what changed, with the labels they
    // are shown under.
    QList<TranscriptSegment> m_rows;
    QList<std::optional<QString>> m_shown;
};
