// The switch that pins a node's offer of end-to-end encrypted requests on a Routstr account.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { accountStore, useAccounts } from "../accounts";
import { shortened } from "../format";
import { offerChanged } from "./amounts";
import { ErrorText } from "../../ui/ErrorText";
import { useAction } from "../../ui/useAction";

export function ConfidentialMode({ accountId, node }: { accountId: string; node: string }) {
  const client = useQueryClient();
  const { list } = useAccounts();
  const pin = list.find((account) => account.id === accountId)?.confidential;
  const asked = useQuery({
    queryKey: paymentKeys.routstrConfidential(node),
    queryFn: () => api.routstr.confidential(node),
    staleTime: 600_000,
    retry: false,
  });
  const offer = asked.data?.offer ?? null;
  const toggle = useAction(async (on: boolean) => {
    await accountStore.setConfidential(
      accountId,
      on && offer ? { nodePubkey: offer.nodePubkey, host: offer.host } : null,
    );
    await client.invalidateQueries();
  });
  if (!offer && !pin) return null;

  const host = pin?.host ?? offer?.host;
  return (
    <div className="flex flex-col gap-1 rounded border border-neutral-800 p-2">
      <label className="flex items-center gap-2">
        <input
          type="checkbox"
          checked={pin !== undefined}
          disabled={toggle.busy || (!pin && !offer)}
          onChange={(event) => void toggle.run(event.target.checked)}
        />
        Confidential mode <span className="rounded bg-neutral-800 px-1 text-xs">experimental</span>
      </label>
      <ErrorText error={toggle.error} className="" />
      <p className="text-neutral-400">
        The agent speaks to {host} itself, over an encrypted connection the node only relays. The node cannot
        read your requests or the answers and cannot change them, tool calls included; the model and the token
        limit are proven, and you pay what the provider itself reported, on a receipt the node signs. No
        special hardware is trusted. If a request cannot be made this way it is not made at all.
      </p>
      <p className="text-neutral-400">
        It is slower and heavier: every request is a session of its own, about 28 MB of traffic and around
        fifteen seconds before the first word. The node still sees which model you use, when, and how long
        requests and answers are. The method is new and has not had an outside review.
        {offer?.maxTokens !== undefined &&
          ` Requests are limited to ${offer.maxTokens.toLocaleString()} tokens of answer.`}
      </p>
      {pin && (
        <p>
          Pinned node key: <span title={pin.nodePubkey}>{shortened(pin.nodePubkey, 12, 6)}</span>. An offer
          signed by another key is refused.
        </p>
      )}
      {pin && offer && offerChanged(pin, offer) && (
        <p className="text-amber-400">
          The node now names a different key or provider than the one pinned. Requests will fail until you
          switch the mode off and on again, which pins what it names now. Do that only if you expected the
          change.
        </p>
      )}
      {pin && !asked.isPending && !offer && (
        <p className="text-amber-400">
          This node does not offer confidential mode right now. Requests will fail until it does, or until you
          switch the mode off.
        </p>
      )}
    </div>
  );
}
