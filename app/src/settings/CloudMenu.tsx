// Moving a project to a cloud agent and back. Not available yet: nothing is drawn.

export function CloudMenu(_props: {
  projectId: string;
  cloud: { provider?: string } | undefined;
  onMoved: () => void;
}) {
  return null;
}
