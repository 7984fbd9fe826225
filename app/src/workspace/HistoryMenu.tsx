// The project's version history. Not available yet: nothing is drawn.

export function HistoryMenu(_props: { projectId: string; disabled: boolean; onRestored: () => void }) {
  return null;
}
