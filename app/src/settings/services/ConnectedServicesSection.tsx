// The settings section "Connected services": the user's connected accounts, reconnecting and
// disconnecting them, and searching for a service to connect.
import { useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useState, type FormEvent } from "react";
import type { ConnectedAccount } from "../../hosted/connectedServices";
import { hostedKeys, useConnectedAccounts } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { connectApi, type ConnectableApp } from "../../hosted/webApi";
import { ServiceIcon } from "./ServiceIcon";
import { useServiceSearch } from "./useServiceSearch";
import { messageOf } from "../../ui/errorMessage";

const control = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm disabled:opacity-50";

function AccountRow({
  account,
  connecting,
  removing,
  onConnect,
  onRemove,
}: {
  account: ConnectedAccount;
  connecting: boolean;
  removing: boolean;
  onConnect: () => void;
  onRemove: () => void;
}) {
  return (
    <li className="flex items-center gap-2 text-sm">
      <ServiceIcon src={account.icon} name={account.appName} />
      <span>{account.appName}</span>
      {account.name && <span className="text-neutral-400">{account.name}</span>}
      {account.healthy !== true && (
        <span className="text-amber-300">
          {" needs connecting again "}
          <button type="button" className={control} disabled={connecting} onClick={onConnect}>
            Connect
          </button>
        </span>
      )}
      <button
        type="button"
        className="ml-auto rounded p-1 text-neutral-400 hover:text-neutral-100 disabled:opacity-30"
        title={`Disconnect ${account.appName}`}
        aria-label={`Disconnect ${account.appName}`}
        disabled={removing}
        onClick={onRemove}
      >
        <X size={14} />
      </button>
    </li>
  );
}

function ServiceTile({
  app,
  connected,
  connecting,
  onConnect,
}: {
  app: ConnectableApp;
  connected: boolean;
  connecting: boolean;
  onConnect: () => void;
}) {
  const name = app.name ?? app.slug ?? "";
  return (
    <li className="flex items-center gap-2 rounded border border-neutral-800 px-2 py-1.5 text-sm">
      <ServiceIcon src={app.icon} name={name} />
      <span className="flex-1 truncate" title={app.description}>
        {name}
      </span>
      <button type="button" className={control} disabled={connecting} onClick={onConnect}>
        {connected ? "Add another" : "Connect"}
      </button>
    </li>
  );
}

function SignedInServices() {
  const client = useQueryClient();
  const accounts = useConnectedAccounts(true);
  const [typed, setTyped] = useState("");
  const [searched, setSearched] = useState("");
  const search = useServiceSearch(searched, true);
  const [connecting, setConnecting] = useState(false);
  const [started, setStarted] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const [actionError, setActionError] = useState<{ start?: string; remove?: string }>({});

  const start = async (slug: string) => {
    setConnecting(true);
    try {
      await connectApi.start(slug);
      setStarted(true);
      setActionError((errors) => ({ ...errors, start: undefined }));
    } catch (failure) {
      setActionError((errors) => ({ ...errors, start: messageOf(failure) }));
    } finally {
      setConnecting(false);
    }
  };

  const remove = async (account: ConnectedAccount) => {
    setRemoving(account.id);
    try {
      await connectApi.remove(account.id);
      setActionError((errors) => ({ ...errors, remove: undefined }));
      await client.invalidateQueries({ queryKey: hostedKeys.connectedAccounts });
    } catch (failure) {
      setActionError((errors) => ({ ...errors, remove: messageOf(failure) }));
    } finally {
      setRemoving(null);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setSearched(typed.trim());
  };

  const list = accounts.data ?? [];
  const firstError =
    (accounts.error && messageOf(accounts.error)) ||
    (search.error && messageOf(search.error)) ||
    actionError.start ||
    actionError.remove;

  return (
    <>
      {accounts.isPending ? (
        <p className="text-sm text-neutral-400">…</p>
      ) : list.length === 0 ? (
        <p className="text-sm text-neutral-400">Nothing connected yet. Choose a service below.</p>
      ) : (
        <ul className="flex flex-col gap-1.5">
          {list.map((account) => (
            <AccountRow
              key={account.id}
              account={account}
              connecting={connecting}
              removing={removing === account.id}
              onConnect={() => void start(account.app)}
              onRemove={() => void remove(account)}
            />
          ))}
        </ul>
      )}
      <form className="flex gap-2" onSubmit={submit}>
        <input
          aria-label="Find a service"
          placeholder="Find a service: Notion, Slack, GitHub, Google Sheets…"
          className={`${control} flex-1`}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <button type="submit" className={control}>
          Search
        </button>
      </form>
      {search.data &&
        (search.data.length === 0 ? (
          <p className="text-sm text-neutral-400">No service by that name.</p>
        ) : (
          <ul className="grid grid-cols-2 gap-2">
            {search.data.map((app, index) => (
              <ServiceTile
                key={app.slug ?? index}
                app={app}
                connected={list.some((account) => account.app === app.slug)}
                connecting={connecting}
                onConnect={() => app.slug && void start(app.slug)}
              />
            ))}
          </ul>
        ))}
      {started && (
        <p className="text-sm text-neutral-300">
          Finish in the browser window that just opened. This list updates when you come back.
        </p>
      )}
      {firstError && <p className="text-sm text-red-400">{firstError}</p>}
    </>
  );
}

export function ConnectedServicesSection() {
  const session = useSession();
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Connected services</h2>
      <p className="text-sm text-neutral-400">
        Connect your accounts of other services and the agent can use them while it builds: read a Notion
        page, post to Slack, open a GitHub issue, fetch a sheet. Then add it to a project with Connect apps,
        next to the box where you write to the agent. You sign in at the service itself, in your browser;
        Quillmoor never sees your password. The agent asks before it uses a tool that reaches outside your
        project.
      </p>
      {session === null && <p className="text-sm">Sign in to your Quillmoor account first.</p>}
      {session && <SignedInServices />}
    </section>
  );
}
