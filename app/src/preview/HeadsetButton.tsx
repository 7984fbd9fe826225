// Open the preview on a headset. Not available yet: the button says so and does nothing.
export function HeadsetButton(_props: { projectId: string }) {
  return (
    <button
      type="button"
      disabled
      title="Opening the preview on a headset is not available yet."
      className="opacity-40"
    >
      Headset
    </button>
  );
}
