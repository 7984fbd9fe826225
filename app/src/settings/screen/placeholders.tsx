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

export const AccountSection = placeholder("Quillmoor account");
export const TeamSection = placeholder("Team");
export const AgentSpendingSection = placeholder("Agent spending");
export const AgentPurchasesSection = placeholder("Agent purchases");
export const ProjectsFolderSection = placeholder("Projects folder");
export const ComponentsSection = placeholder("Components");
export const NativeEnginesSection = placeholder("Native engines");
export const CloudAgentsSection = placeholder("Cloud Agents");
export const UpdatesSection = placeholder("Updates");
export const UsageSection = placeholder("Usage");
export const TelemetrySection = placeholder("Help improve Quillmoor");
