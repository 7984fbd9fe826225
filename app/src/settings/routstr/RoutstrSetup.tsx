// The add form's part for a Routstr balance: choose a node and a model, then ask for a first invoice.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { useProviderModels } from "../ai/queries";
import { buttonClass, fieldClass } from "../ai/ui";
import { count } from "../format";
import { ModelPicker } from "../models";
import { routstrModel, hostName } from "./amounts";
import { anotherNode, lookedUp, nodeInUse, nodeName } from "./nodeChoice";
import { pendingInvoice, usePendingInvoice } from "./pendingInvoice";
import { SatsInvoiceField, useInvoiceRequest } from "./SatsInvoiceField";
import { messageOf } from "../../ui/errorMessage";
import { ErrorText } from "../../ui/ErrorText";
import { useAction } from "../../ui/useAction";

const thirtyMinutes = 1_800_000;

function useNodes() {
  const client = useQueryClient();
  const nodes = useQuery({
    queryKey: paymentKeys.routstrNodes,
    queryFn: () => api.routstr.nodes(),
    staleTime: thirtyMinutes,
  });
  // A failed look leaves the list as it was.
  const find = useAction(async () => {
    client.setQueryData(paymentKeys.routstrNodes, await api.routstr.nodes(true));
  });
  const error = find.error ?? (nodes.error ? messageOf(nodes.error) : null);
  return { nodes, loading: nodes.isFetching || find.busy, find: find.run, error };
}

export function RoutstrSetup() {
  const client = useQueryClient();
  const { nodes, loading, find, error: nodesError } = useNodes();
  const list = nodes.data?.nodes ?? [];
  const [choice, setChoice] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [chosenModel, setChosenModel] = useState<string | null>(null);
  const pending = usePendingInvoice();
  const node = nodeInUse(choice, typed, list);
  const typedNode = choice === anotherNode;
  const lookup = useQuery({
    queryKey: paymentKeys.routstrNode(node ?? ""),
    queryFn: () => api.routstr.node(node!),
    enabled: typedNode && lookedUp(node),
    staleTime: 60_000,
    retry: false,
  });
  const models =
    useProviderModels("routstr", node ?? undefined, node !== null && (!typedNode || lookup.isSuccess)).data ??
    [];
  const shownModels = node === null || (typedNode && !lookup.isSuccess) ? [] : models;
  const model = routstrModel(
    chosenModel,
    shownModels.map((entry) => entry.id),
  );
  const price = shownModels.find((entry) => entry.id === model);

  const request = useInvoiceRequest(async (amount) => {
    const invoice = await api.routstr.invoice(node!, amount);
    await pendingInvoice.write(client, {
      node: typedNode ? (lookup.data?.url ?? node!) : node!,
      nodeName: nodeName(choice, node!, list, lookup.data),
      id: invoice.id,
      bolt11: invoice.bolt11,
      sats: invoice.sats,
      expiresAt: invoice.expiresAt,
      model: model ?? "",
    });
  });
  const error = request.error ?? (lookup.error ? messageOf(lookup.error) : null);

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2">
        <select
          title="Node"
          aria-label="Node"
          className={fieldClass}
          value={choice ?? list[0]?.url ?? ""}
          onChange={(event) => {
            setChoice(event.target.value);
            setChosenModel(null);
          }}
        >
          {choice === null && list.length === 0 && (
            <option value="" disabled>
              Choose a node
            </option>
          )}
          {list.map((entry) => (
            <option key={entry.url} value={entry.url}>
              {entry.name} · {hostName(entry.url)}
            </option>
          ))}
          <option value={anotherNode}>Another node…</option>
        </select>
        {typedNode && (
          <input
            title="The node's address"
            aria-label="The node's address"
            placeholder="https://node.example.com"
            className={fieldClass}
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
        )}
        <button
          type="button"
          title="Look for nodes again"
          className={`${buttonClass} flex items-center gap-1`}
          onClick={() => void find()}
        >
          <RefreshCw size={14} className={loading ? "animate-spin" : undefined} /> Find nodes
        </button>
      </div>
      <ErrorText error={nodesError} className="" />
      {nodes.isLoading && <p>Looking for nodes…</p>}
      {nodes.isSuccess && list.length === 0 && !(typedNode && node !== null) && (
        <p>No node was found just now. Choose Another node and type the address of one you know.</p>
      )}
      {shownModels.length > 0 && (
        <div className="flex flex-wrap items-center gap-2">
          <ModelPicker value={model ?? ""} models={shownModels} unit="sats" onChange={setChosenModel} />
          <span className="text-neutral-400">
            about {count(Math.round(price?.inputSats ?? 0))} sats in and{" "}
            {count(Math.round(price?.outputSats ?? 0))} out, per million tokens
          </span>
        </div>
      )}
      <SatsInvoiceField
        request={request}
        ready={model !== null && node !== null}
        pending={pending !== null}
        notes
      />
      {error && <p className="text-red-400">{error}</p>}
    </div>
  );
}
