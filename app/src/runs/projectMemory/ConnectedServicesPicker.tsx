// Which of the user's connected apps the agent may use in this project, beside the prompt box. The
// choice is kept per project and read when a run starts.
import { Link } from "@tanstack/react-router";
import { AlertTriangle, Check, Plus, X } from "lucide-react";
import { useRef, useState } from "react";
import { analytics } from "../../hosted/analytics";
import { groupConnectedAccounts, projectServices, type ConnectedApp } from "../../hosted/connectedServices";
import { useConnectedAccounts } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { ServiceIcon } from "../../settings/services";
import { Reveal } from "../../ui/motionPresets";
import { useDismiss } from "../../ui/useDismiss";

/** The chosen list with the app added at the end, or taken out when it was there. */
export function toggledServices(chosen: readonly string[], app: string): string[] {
  return chosen.includes(app) ? chosen.filter((id) => id !== app) : [...chosen, app];
}

function Chip({ app, onRemove }: { app: ConnectedApp; onRemove: () => void }) {
  return (
    <span
      className={`inline-flex items-center gap-1 rounded px-1.5 py-0.5 ${app.healthy ? "bg-neutral-800" : "bg-amber-900/60 text-amber-200"}`}
      title={
        app.healthy
          ? `The agent can use ${app.name} in this project`
          : `${app.name} needs connecting again in Settings`
      }
    >
      <ServiceIcon src={app.icon} name={app.name} />
      {app.name}
      <button type="button" aria-label={`Remove ${app.name} from this project`} onClick={onRemove}>
        <X size={11} />
      </button>
    </span>
  );
}

function AppList({
  apps,
  chosen,
  loading,
  error,
  onToggle,
}: {
  apps: ConnectedApp[];
  chosen: readonly string[];
  loading: boolean;
  error: Error | null;
  onToggle: (app: string) => void;
}) {
  if (loading) return <p>…</p>;
  if (error) return <p className="text-red-400">{error.message}</p>;
  if (apps.length === 0) return <p className="text-neutral-400">You have not connected an app yet.</p>;
  return (
    <ul role="menu" className="flex max-h-56 flex-col overflow-y-auto">
      {apps.map((app) => {
        const on = chosen.includes(app.app);
        return (
          <li key={app.app}>
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked={on}
              disabled={!app.healthy}
              className="flex w-full items-center gap-2 rounded px-1.5 py-1 text-left hover:bg-neutral-800 disabled:opacity-60"
              onClick={() => onToggle(app.app)}
            >
              <ServiceIcon src={app.icon} name={app.name} />
              <span className="flex-1">{app.name}</span>
              {on && app.healthy && <Check size={12} className="text-emerald-400" aria-hidden />}
              {!app.healthy && (
                <span className="inline-flex items-center text-amber-300">
                  <AlertTriangle size={12} aria-hidden /> connect again
                </span>
              )}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function SignedInPicker({ projectId }: { projectId: string }) {
  const accounts = useConnectedAccounts(true);
  const [chosen, setChosen] = useState(() => projectServices.get(projectId));
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const toggleButton = useRef<HTMLButtonElement>(null);
  useDismiss(box, open, () => setOpen(false), toggleButton);

  const apps = groupConnectedAccounts(accounts.data ?? []);
  const chips = apps.filter((app) => chosen.includes(app.app));
  const toggle = (app: string) => {
    const next = toggledServices(chosen, app);
    if (next.length > chosen.length) analytics.capture({ name: "service_added", service: app });
    projectServices.set(projectId, next);
    setChosen(next);
  };

  return (
    <div className="relative flex flex-wrap items-center gap-1.5 font-mono text-[11px]">
      <span title="The apps the agent can use in this project">Apps</span>
      {chips.map((app) => (
        <Chip key={app.app} app={app} onRemove={() => toggle(app.app)} />
      ))}
      <button
        ref={toggleButton}
        type="button"
        aria-expanded={open}
        className="inline-flex items-center rounded px-1.5 py-0.5 hover:bg-neutral-800"
        onClick={() => setOpen((value) => !value)}
      >
        <Plus size={11} aria-hidden />
        {chips.length > 0 ? " Add" : " Connect apps"}
      </button>
      {open && (
        <button
          type="button"
          aria-label="Close"
          className="fixed inset-0 z-40 cursor-default"
          onClick={() => setOpen(false)}
        />
      )}
      <div ref={box} className="absolute bottom-full left-0 z-50 mb-1 w-72">
        <Reveal
          kind="pop"
          className="flex flex-col gap-2 rounded border border-neutral-700 bg-neutral-950 p-2 shadow-lg"
        >
          {open ? (
            <>
              <p>The agent can use the apps you add here, in this project, from your next request on.</p>
              <AppList
                apps={apps}
                chosen={chosen}
                loading={accounts.isPending}
                error={accounts.error}
                onToggle={toggle}
              />
              <Link to="/settings" search={{ section: "services" }} className="underline">
                {`Connect ${apps.length > 0 ? "another app" : "an app"}`}
              </Link>
            </>
          ) : null}
        </Reveal>
      </div>
    </div>
  );
}

export function ConnectedServicesPicker({ projectId }: { projectId: string }) {
  const session = useSession();
  if (!session) return null;
  return <SignedInPicker key={projectId} projectId={projectId} />;
}
