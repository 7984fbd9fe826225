// The settings section "Agent spending": the hot wallet, the limits, whom the agent may pay, how
// readily, and who judges. Every change reads the stored record, overlays one field and writes it back.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { ErrorText } from "../../ui/ErrorText";
import { cacheRetries, useQuery } from "../../ui/queries";
import { messageOf } from "../../ui/errorMessage";
import { useAction } from "../../ui/useAction";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { money } from "../format";
import { SectionLink } from "../purchases/SectionLink";
import { purchaseTotals } from "../purchases/purchaseLog";
import { CatalogBrowser } from "./CatalogBrowser";
import { LimitField } from "./LimitField";
import { spendingKeys } from "./queries";
import { DialChoice, JudgeChoice, VendorModeChoice } from "./SpendingChoices";
import { spendingMaximums, type SpendingSettings } from "./spendingRecord";
import { spendingSettings } from "./spendingSettings";
import { TeamRulePanel } from "./TeamRulePanel";
import { HostForm, useVendorChange, useVendors, VendorList } from "./VendorList";
import { WalletPanel } from "./WalletPanel";

const limits = [
  ["perPurchaseUsd", "One purchase"],
  ["perRunUsd", "One request"],
  ["perDayUsd", "One day"],
] as const;

function Summary() {
  const payments = useQuery({
    queryKey: paymentKeys.payments(30),
    queryFn: async () => (await api.payments(30)).payments,
    staleTime: 20_000,
    retry: cacheRetries,
  });
  const link = <SectionLink section="purchases">See every purchase and why it was made</SectionLink>;
  // A log that could not be read is not an empty one: no totals are drawn from it.
  if (!payments.data)
    return (
      <p className="text-sm">
        {payments.error && <span className="text-red-400">{messageOf(payments.error)} </span>}
        {link}
      </p>
    );
  const totals = purchaseTotals(payments.data);
  return (
    <p className="text-sm">
      In the last 30 days: <b>{money(totals.paidUsd)}</b> in {totals.purchases}{" "}
      {totals.purchases === 1 ? "purchase" : "purchases"}
      {totals.notMade > 0 ? `, ${totals.notMade} not made` : ""}. {link}
    </p>
  );
}

export function AgentSpendingSection() {
  const client = useQueryClient();
  const record = useQuery({
    queryKey: spendingKeys.record,
    queryFn: spendingSettings.get,
    retry: cacheRetries,
  });
  const wallet = useQuery({
    queryKey: spendingKeys.wallet,
    queryFn: spendingSettings.walletKey,
    retry: cacheRetries,
  });
  const vendors = useVendors();
  const vendorChange = useVendorChange();

  // The last change's field, so that a failed write shows beside the control that made it.
  const [changed, setChanged] = useState<keyof SpendingSettings | null>(null);
  const save = useAction(async (field: keyof SpendingSettings, value: unknown) => {
    setChanged(field);
    client.setQueryData(spendingKeys.record, await spendingSettings.change(field, value));
  });
  const change = (field: keyof SpendingSettings, value: unknown) => void save.run(field, value);
  const failed = (...fields: (keyof SpendingSettings)[]) => (
    <ErrorText error={changed !== null && fields.includes(changed) ? save.error : null} />
  );
  const makeWallet = async () => {
    const { key } = await api.venice.newWallet();
    await spendingSettings.setWalletKey(key);
    await client.invalidateQueries({ queryKey: spendingKeys.wallet });
  };

  if (!record.data || wallet.isPending) return null;
  const settings = record.data;
  const walletKey = wallet.data ?? null;
  return (
    <section className="flex flex-col gap-4">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        Agent spending <span className="rounded bg-neutral-800 px-1.5 text-xs font-normal">experimental</span>
      </h2>
      <p className="text-sm text-neutral-400">
        Some requests need something that costs money: a search, a dataset, a model. With this on, the agent
        can find services that are paid per call and buy from them, from a wallet of its own, inside the
        limits below. It pays the service directly. Quillmoor takes nothing, is not told what was bought, and
        keeps no record of it: the record below is on this computer only.
      </p>
      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={settings.enabled}
          disabled={!walletKey}
          onChange={(event) => change("enabled", event.target.checked)}
        />
        Let the agent pay for outside services
        {!walletKey && <span className="text-neutral-500">(make the hot wallet first)</span>}
      </label>
      {failed("enabled")}
      <WalletPanel walletKey={walletKey} onMake={makeWallet} />
      <div className="flex flex-col gap-2">
        <h3 className="font-medium">Limits</h3>
        <div className="flex flex-wrap gap-4">
          {limits.map(([field, label]) => (
            <LimitField
              key={`${field}-${settings[field]}`}
              field={field}
              label={label}
              stored={settings[field]}
              onCommit={change}
            />
          ))}
        </div>
        {failed("perPurchaseUsd", "perRunUsd", "perDayUsd")}
        <p className="text-sm text-neutral-400">
          These are enforced by Quillmoor, not by the AI model, before anything is signed. A purchase above
          the first asks you; a request or a day that has used its budget buys nothing more. At most $
          {spendingMaximums.perPurchaseUsd}, ${spendingMaximums.perRunUsd} and ${spendingMaximums.perDayUsd}.
        </p>
      </div>
      <div className="flex flex-col gap-2">
        <h3 className="font-medium">Who it may pay</h3>
        <VendorModeChoice record={settings} change={change} />
        {failed("vendors")}
        <p className="text-sm text-neutral-400">
          This is separate from the limits: the limits say how much, this says to whom. Quillmoor checks it
          before anything is signed; the AI model cannot change the list, and when nobody is there to answer,
          a service that is not approved is not paid. A service that starts asking to be paid at a different
          address is asked about again.
        </p>
        <VendorList vendors={vendors.data ?? []} change={vendorChange.change} busy={vendorChange.busy} />
        <TeamRulePanel />
        <CatalogBrowser vendors={vendors.data ?? []} change={vendorChange.change} />
        <HostForm
          approveLabel="Approve"
          blockLabel="Block"
          busy={vendorChange.busy}
          error={vendorChange.error}
          onChange={vendorChange.change}
        />
      </div>
      <DialChoice record={settings} change={change} />
      {failed("dial", "autonomous")}
      <JudgeChoice record={settings} change={change} />
      {failed("judge")}
      <Summary />
    </section>
  );
}
