// Sections whose content comes later: their heading and an honest line.
function placeholder(label: string) {
  function Placeholder() {
    return (
      <section className="flex flex-col gap-3">
        <h2 className="text-lg font-semibold">{label}</h2>
        <p className="text-sm text-neutral-400">{label} is not available yet.</p>
      </section>
    );
  }
  return Placeholder;
}

export const CloudAgentsSection = placeholder("Cloud Agents");
