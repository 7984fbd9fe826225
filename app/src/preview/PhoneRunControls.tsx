// Run the glasses app on a phone. Not available yet.
export function PhoneRunControls(_props: { projectId: string }) {
  return <span className="text-neutral-500">Running on a phone is not available yet.</span>;
}
