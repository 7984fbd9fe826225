// The settings section "Agent spending": the hot wallet, the limits, whom the agent may pay, how
// readily, and who judges. Every change reads the stored record, overlays one field and writes it back.
import { useQuery, useQueryClient } from "@tanstack/react-query";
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
  });
  const totals = purchaseTotals(payments.data ?? []);
  return (
    <p className="text-sm">
      In the last 30 days: <b>{money(totals.paidUsd)}</b> in {totals.purchases}{" "}
      {totals.purchases === 1 ? "purchase" : "purchases"}
      {totals.notMade > 0 ? `, ${totals.notMade} not made` : ""}.{" "}
      <SectionLink section="purchases">See every purchase and why it was made</SectionLink>
    </p>
  );
}

export function AgentSpendingSection() {
  const client = useQueryClient();
  const record = useQuery({ queryKey: spendingKeys.record, queryFn: spendingSettings.get });
  const wallet = useQuery({ queryKey: spendingKeys.wallet, queryFn: spendingSettings.walletKey });
  const vendors = useVendors();
  const vendorChange = useVendorChange();

  const change = (field: keyof SpendingSettings, value: unknown) => {
    void spendingSettings
      .change(field, value)
      .then((saved) => client.setQueryData(spendingKeys.record, saved));
  };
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
        <p className="text-sm text-neutral-400">
          These are enforced by Quillmoor, not by the AI model, before anything is signed. A purchase above
          the first asks you; a request or a day that has used its budget buys nothing more. At most $
          {spendingMaximums.perPurchaseUsd}, ${spendingMaximums.perRunUsd} and ${spendingMaximums.perDayUsd}.
        </p>
      </div>
      <div className="flex flex-col gap-2">
        <h3 className="font-medium">Who it may pay</h3>
        <VendorModeChoice record={settings} change={change} />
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
      <JudgeChoice record={settings} change={change} />
      <Summary />
    </section>
  );
}
