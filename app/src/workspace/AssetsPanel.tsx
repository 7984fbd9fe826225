// The project's assets. Not available yet.

export function AssetsPanel(_props: { projectId: string }) {
  return <p className="px-3 py-2 text-xs text-neutral-500">Assets are not available yet.</p>;
}
