// Whether the agent buys one call of a service, by the promises the spending settings make: the
// limits first, then whom it may pay (the user's list and the team's rule), then the dial and
// autonomy. Nobody answers a question in a stand-in run, so a purchase that would ask is not made.
import { verifyTeamPolicy } from "../../lib/team-policy-key.ts";
import type { CatalogService, VendorEntry } from "./ledger.ts";

export interface RunSpending {
  dial: string;
  perPurchaseUsd: number;
  perRunUsd: number;
  perDayUsd: number;
  judge: string;
  vendors: string;
  walletKey: string;
  autonomous?: boolean;
  team?: { signed: string; sig: string };
}

export interface Decision {
  outcome: "paid" | "refused" | "declined" | "failed";
  by: "limit" | "judge" | "person" | "dial";
  reason: string;
  asked: boolean;
  autonomous?: boolean;
}

export interface PurchaseCase {
  spending: RunSpending;
  service: CatalogService;
  host: string;
  vendors: readonly VendorEntry[];
  runSpentUsd: number;
  daySpentUsd: number;
  /** Whether this service was paid before. */
  paidBefore: boolean;
  teamPublicKey: string;
}

interface TeamRule {
  mode: string;
  vendors: { host: string; state: string }[];
}

/** The team's rule when its signature holds; "broken" when present but not verifiable. */
function teamRule(spending: RunSpending, publicKey: string): TeamRule | "broken" | undefined {
  const team = spending.team;
  if (team === undefined) return undefined;
  if (!verifyTeamPolicy(team.signed, team.sig, publicKey)) return "broken";
  try {
    const rule = JSON.parse(team.signed) as TeamRule;
    return Array.isArray(rule.vendors) ? rule : "broken";
  } catch {
    return "broken";
  }
}

const refused = (by: Decision["by"], reason: string): Decision => ({
  outcome: "refused",
  by,
  reason,
  asked: false,
});

/** A purchase that needs the user's yes: with nobody there, it is not made. */
const unanswered = (reason: string): Decision => refused("person", `${reason} Nobody was there to answer.`);

export function decidePurchase(input: PurchaseCase): Decision {
  const { spending, service, host } = input;
  const usd = service.usd;
  const autonomous = spending.autonomous === true && spending.dial !== "ask";

  const rule = teamRule(spending, input.teamPublicKey);
  if (rule === "broken")
    return refused("limit", "The team's rule could not be checked, so nothing is bought.");

  if (usd > spending.perPurchaseUsd) {
    if (autonomous) return refused("limit", "Above the limit of one purchase.");
    return unanswered("Above the limit of one purchase, so it asks you.");
  }
  if (input.runSpentUsd + usd > spending.perRunUsd)
    return refused("limit", "The request has used its budget.");
  if (input.daySpentUsd + usd > spending.perDayUsd) return refused("limit", "The day has used its budget.");

  const own = input.vendors.find((entry) => entry.host === host);
  const teamEntry = rule?.vendors.find((entry) => entry.host === host);
  if (rule?.mode === "approved" && teamEntry?.state !== "approved")
    return refused("limit", "The team pays only services approved in its rule.");
  const state = rule?.mode === "open" && teamEntry ? teamEntry.state : own?.state;
  if (state === "blocked") return refused("person", "You blocked this service.");
  if (own !== undefined && own.payTo.length > 0 && !own.payTo.includes(service.payTo))
    return unanswered("The service asks to be paid at a different address.");
  if (spending.vendors === "approved" && state !== "approved") {
    if (autonomous) return refused("dial", "Not on your list, and it spends on its own.");
    return unanswered("Not on your list of services.");
  }

  if (autonomous) {
    if (service.payers30d < 3)
      return refused("limit", "Fewer than three others paid this service in 30 days.");
    if (spending.dial === "save" && spending.judge === "rules")
      return refused("dial", "Save money pays on its own only when a judge is sure.");
    return {
      outcome: "paid",
      by: "dial",
      reason: "Within the limits, on its own.",
      asked: false,
      autonomous: true,
    };
  }
  if (spending.dial === "ask") return unanswered("Ask me every time.");
  if (!input.paidBefore && spending.dial !== "fast") return unanswered("A service it has not paid before.");
  return { outcome: "paid", by: "dial", reason: "Within the limits.", asked: false };
}
