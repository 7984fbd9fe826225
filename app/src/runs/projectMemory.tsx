// The project's memory and its connected services. Not available yet: nothing is drawn.

export function ProjectMemoryPanel(_props: { id: string }) {
  return null;
}

export function ConnectedServicesPicker(_props: { projectId: string }) {
  return null;
}
