// The user's own list of services: each with its state, the addresses it asked to be paid at, and
// buttons to flip or remove it; a form adds a host. Every change answers the whole new list.
import { useQueryClient } from "@tanstack/react-query";
import { cacheRetries, useQuery } from "../../ui/queries";
import { useState } from "react";
import { api } from "../../agent";
import { paymentKeys, type VendorEntry, type VendorState } from "../../agent/payments";
import { shortened } from "../format";
import { useAction } from "../../ui/useAction";

const badge = { approved: "bg-emerald-800", blocked: "bg-red-800" };
const button = "rounded border border-neutral-700 px-2 py-0.5 text-xs disabled:opacity-50";

export function StateBadge({ state }: { state: VendorState }) {
  return <span className={`rounded px-1.5 text-xs ${badge[state]}`}>{state}</span>;
}

/** Changes the user's list; the answer replaces the shown list. */
export function useVendorChange() {
  const client = useQueryClient();
  const action = useAction(async (host: string, state: VendorState | null) => {
    const { vendors } = await api.setVendor(host, state);
    client.setQueryData(paymentKeys.vendors, vendors);
  });
  return { change: action.run, busy: action.busy, error: action.error };
}

export function useVendors() {
  return useQuery({
    queryKey: paymentKeys.vendors,
    queryFn: async () => (await api.vendors()).vendors,
    retry: cacheRetries,
  });
}

export function VendorList({
  vendors,
  change,
  busy,
}: {
  vendors: VendorEntry[];
  change: ReturnType<typeof useVendorChange>["change"];
  busy: boolean;
}) {
  return (
    <ul className="flex flex-col gap-1">
      {vendors.map((vendor) => (
        <li key={vendor.host} className="flex flex-wrap items-center gap-2 text-sm">
          <StateBadge state={vendor.state} />
          <span>{vendor.host}</span>
          {vendor.payTo.map((address) => (
            <span key={address} title={address} className="font-mono text-xs text-neutral-400">
              {shortened(address, 6, 4)}
            </span>
          ))}
          <button
            type="button"
            className={button}
            disabled={busy}
            onClick={() => void change(vendor.host, vendor.state === "approved" ? "blocked" : "approved")}
          >
            {vendor.state === "approved" ? "Block" : "Approve"}
          </button>
          <button
            type="button"
            className={button}
            disabled={busy}
            onClick={() => void change(vendor.host, null)}
          >
            Remove
          </button>
        </li>
      ))}
    </ul>
  );
}

export function HostForm(props: {
  approveLabel: string;
  blockLabel: string;
  busy: boolean;
  error: string | null;
  onChange: (host: string, state: VendorState) => Promise<boolean>;
}) {
  const [host, setHost] = useState("");
  const blank = host.trim() === "";
  const send = async (state: VendorState) => {
    if (blank || props.busy) return;
    if (await props.onChange(host.trim(), state)) setHost("");
  };
  return (
    <form
      className="flex flex-wrap items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        void send("approved");
      }}
    >
      <input
        aria-label="Host"
        placeholder="api.example.com"
        className="rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm"
        value={host}
        onChange={(event) => setHost(event.target.value)}
      />
      <button type="submit" className={button} disabled={blank || props.busy}>
        {props.approveLabel}
      </button>
      <button
        type="button"
        className={button}
        disabled={blank || props.busy}
        onClick={() => void send("blocked")}
      >
        {props.blockLabel}
      </button>
      {props.error && <span className="text-sm text-red-400">{props.error}</span>}
    </form>
  );
}
