// Where a project's agent runs: the button in the project's header and its menu of cloud actions.
import { Link } from "@tanstack/react-router";
import { useQuery } from "../ui/queries";
import { Cloud, Laptop, Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { api } from "../agent";
import { cloudKeys, withCloudStatus, type CloudState } from "../agent/cloud";
import { appVersion } from "../hosted/appVersion";
import { useTeam } from "../hosted/queries";
import { useSession } from "../hosted/useSession";
import { confirmAction } from "../shell/dialogs";
import { useDismiss } from "../ui/useDismiss";
import { cloudMenuItems, placeLabel, restoreQuestion, type MenuItem } from "./cloud/cloudMenuItems";
import { cloudProviderLabel, quillmoorCloud } from "./cloud/providers";
import { cloudCredentials, cloudSettingsKeys } from "./cloudCredentials";
import { messageOf } from "../ui/errorMessage";
import { Swap } from "../ui/motionPresets";

async function perform(projectId: string, item: MenuItem): Promise<void> {
  if (item.action === "leave") return api.cloud.leave(projectId);
  const credentials = await cloudCredentials.forProvider(item.provider);
  switch (item.action) {
    case "moveUp":
      return api.cloud.moveUp(projectId, item.provider, credentials, { share: item.share === true });
    case "share":
      return api.cloud.share(projectId, credentials, item.share === true);
    default:
      return api.cloud[item.action](projectId, credentials);
  }
}

function ItemButtons({ items, onAct }: { items: readonly MenuItem[]; onAct: (item: MenuItem) => void }) {
  return items.map((item) => (
    <button key={item.label} type="button" className="text-left text-sky-400" onClick={() => onAct(item)}>
      {item.label}
    </button>
  ));
}

/** A cloud project's menu: where it runs, its version with the update, its sharing, then its actions. */
function CloudProjectMenu({
  cloud,
  items,
  onAct,
}: {
  cloud: CloudState;
  items: readonly MenuItem[];
  onAct: (item: MenuItem) => void;
}) {
  const label = cloudProviderLabel(cloud.provider ?? "");
  const tail =
    cloud.state === "paused"
      ? ". It is paused and wakes when you use it."
      : cloud.state === "gone"
        ? ", but its sandbox no longer exists."
        : ".";
  const update = items.filter((item) => item.action === "update");
  return (
    <>
      <p>
        This project runs in {label}
        {tail}
      </p>
      {cloud.hostVersion !== undefined && (
        <p className="text-neutral-400">
          The cloud agent runs Quillmoor {cloud.hostVersion}; this app is {appVersion}. It keeps working as it
          is.
        </p>
      )}
      <ItemButtons items={update} onAct={onAct} />
      {cloud.provider === quillmoorCloud && update.length > 0 && (
        <p className="text-xs text-neutral-400">
          Starts a new Cloud Agent with this version and moves the project to it (1 Credit). Takes a minute or
          two.
        </p>
      )}
      {cloud.shared && (
        <p className="text-neutral-400">
          Shared with your team: teammates can open it, and its Credits come from the team.
        </p>
      )}
      <ItemButtons items={items.filter((item) => item.action !== "update")} onAct={onAct} />
    </>
  );
}

/** A local project's menu: the moves to the hosted cloud, or the way to sign in, then the other clouds. */
function LocalProjectMenu({
  signedIn,
  items,
  onAct,
}: {
  signedIn: boolean;
  items: readonly MenuItem[];
  onAct: (item: MenuItem) => void;
}) {
  const hosted = (item: MenuItem) => item.provider === quillmoorCloud;
  return (
    <>
      <p>
        Move this project to the cloud: the agent, its commands and the preview run there and keep going when
        this computer sleeps. You can move it back at any time.
      </p>
      {signedIn ? (
        <>
          <ItemButtons items={items.filter(hosted)} onAct={onAct} />
          <p className="text-xs text-neutral-400">Uses 1 Credit for every 10 minutes it runs.</p>
        </>
      ) : (
        <p>
          Cloud Agents need a Quillmoor account.{" "}
          <Link to="/settings" className="text-sky-400 underline">
            Sign in
          </Link>
        </p>
      )}
      <ItemButtons items={items.filter((item) => !hosted(item))} onAct={onAct} />
      <p className="text-xs text-neutral-400">
        In the cloud the agent needs an API key account. A ChatGPT or Claude subscription sign-in stays on
        this computer.
      </p>
    </>
  );
}

export function CloudMenu(props: { projectId: string; cloud: CloudState | undefined; onMoved: () => void }) {
  const { projectId, onMoved } = props;
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const menu = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  useDismiss(menu, open, () => setOpen(false), toggle);
  const session = useSession();
  const team = useTeam(!!session);
  const provider = props.cloud?.provider;
  const status = useQuery({
    queryKey: cloudKeys.status(projectId),
    queryFn: async () =>
      (await api.cloud.status(projectId, await cloudCredentials.forProvider(provider ?? ""))).cloud ?? null,
    enabled: !!provider,
    refetchInterval: 300_000,
    retry: false,
  });
  const info = useQuery({
    queryKey: cloudKeys.info(projectId),
    queryFn: async () => (await api.cloud.info(projectId)).cloud ?? null,
    enabled: running,
    refetchInterval: 1_000,
  });
  const configured = useQuery({
    queryKey: cloudSettingsKeys.configured,
    queryFn: cloudCredentials.configured,
    enabled: open,
  });
  const cloud = props.cloud && provider ? withCloudStatus(props.cloud, status.data) : undefined;
  const teamName = team.data?.team?.name ?? null;
  const items = cloudMenuItems(cloud, { signedIn: !!session, teamName, configured: configured.data ?? [] });

  const buttonText = running ? (info.data?.step ?? "Working…") : placeLabel(cloud);

  const act = async (item: MenuItem) => {
    if (item.action === "restore" && !(await confirmAction(restoreQuestion))) return;
    setRunning(true);
    try {
      await perform(projectId, item);
      setOpen(false);
      setError(null);
      onMoved();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="relative">
      <button
        ref={toggle}
        type="button"
        title="Where this project's agent runs"
        disabled={running}
        className="flex items-center gap-1 rounded px-2 py-1 text-xs text-neutral-300 hover:bg-neutral-800"
        onClick={() => setOpen((current) => !current)}
      >
        {running ? (
          <Loader2 size={14} className="animate-spin" />
        ) : provider ? (
          <Cloud size={14} />
        ) : (
          <Laptop size={14} />
        )}
        <Swap id={buttonText}>{buttonText}</Swap>
      </button>
      {error && (
        <div className="absolute right-0 z-20 mt-1 w-72 rounded border border-red-800 bg-neutral-900 p-2 text-sm">
          <p className="text-red-400">{error}</p>
          <button type="button" className="mt-1 text-sky-400" onClick={() => setError(null)}>
            OK
          </button>
        </div>
      )}
      {open && !running && (
        <div
          ref={menu}
          className="absolute right-0 z-20 mt-1 flex w-80 flex-col gap-2 rounded border border-neutral-700 bg-neutral-900 p-3 text-sm"
        >
          {cloud ? (
            <CloudProjectMenu cloud={cloud} items={items} onAct={(item) => void act(item)} />
          ) : (
            <LocalProjectMenu signedIn={!!session} items={items} onAct={(item) => void act(item)} />
          )}
        </div>
      )}
    </div>
  );
}
