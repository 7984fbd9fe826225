// The project's skills. Not available yet.

export function ProjectSkillsPanel(_props: { projectId: string }) {
  return <p className="px-3 py-2 text-xs text-neutral-500">Skills are not available yet.</p>;
}
