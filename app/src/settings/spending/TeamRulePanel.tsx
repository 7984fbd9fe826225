// The team's spending rule, shown while signed in and the team has one; its owner and admins edit it.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { outside } from "../../agent/outside";
import { webApi } from "../../hosted/webApi";
import { useSession } from "../../hosted/useSession";
import { useAction } from "../../ui/useAction";
import { spendingKeys } from "./queries";
import { RadioList } from "./SpendingChoices";
import { HostForm, StateBadge } from "./VendorList";

type TeamVendor = { host: string; state: "approved" | "blocked" };

interface TeamRule {
  mode: "open" | "approved";
  vendors: TeamVendor[];
  teamName: string;
  canEdit: boolean;
}

/** The rule of a web API answer, read by type; none when the team has no rule. */
export function readTeamRule(answer: unknown): TeamRule | null {
  const policy = outside(answer).record("policy");
  const mode = policy.text("mode");
  if (mode !== "open" && mode !== "approved") return null;
  return {
    mode,
    vendors: policy.list("vendors", (raw) => {
      const vendor = outside(raw);
      const host = vendor.text("host");
      const state = vendor.text("state");
      return host !== undefined && (state === "approved" || state === "blocked")
        ? { host, state }
        : undefined;
    }),
    teamName: policy.text("teamName") ?? "",
    canEdit: policy.boolean("canEdit") ?? false,
  };
}

/** The rule's list without the host's entry, then the host with its new state (none for Remove). */
export function editedTeamList(
  vendors: readonly TeamVendor[],
  hostText: string,
  state: TeamVendor["state"] | null,
): TeamVendor[] {
  const host = hostText.trim().toLowerCase();
  const others = vendors.filter((vendor) => vendor.host !== host);
  return state === null ? others : [...others, { host, state }];
}

const modes = [
  { id: "open" as const, label: "Members decide" },
  { id: "approved" as const, label: "Only services approved here" },
];
const button = "rounded border border-neutral-700 px-2 py-0.5 text-xs disabled:opacity-50";

export function TeamRulePanel() {
  const session = useSession();
  const client = useQueryClient();
  const answer = useQuery({
    queryKey: spendingKeys.team,
    queryFn: async () => readTeamRule(await webApi.team.spending()),
    enabled: !!session,
    staleTime: 30_000,
    retry: false,
  });
  const rule = answer.data;
  const send = useAction(async (mode: TeamRule["mode"], vendors: TeamVendor[]) => {
    client.setQueryData(spendingKeys.team, readTeamRule(await webApi.team.setSpending(mode, vendors)));
  });
  if (!session || !rule) return null;
  const edit = (host: string, state: TeamVendor["state"] | null) =>
    send.run(rule.mode, editedTeamList(rule.vendors, host, state));

  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3">
      <h4 className="text-sm font-medium">Your team&apos;s rule ({rule.teamName})</h4>
      <p className="text-sm text-neutral-400">
        {rule.mode === "approved"
          ? "Agents of this team pay only the services approved here. A member cannot add one; your own list and your yes do not override this."
          : "Members decide for themselves, with the team's approved and blocked services added to their own."}
        {!rule.canEdit && " The team's owner and admins set this."}
      </p>
      {rule.canEdit && (
        <RadioList
          name="team-mode"
          choices={modes}
          value={rule.mode}
          disabled={send.busy}
          onChoose={(mode) => void send.run(mode, rule.vendors)}
        />
      )}
      <ul className="flex flex-col gap-1">
        {rule.vendors.map((vendor) => (
          <li key={vendor.host} className="flex items-center gap-2 text-sm">
            <StateBadge state={vendor.state} />
            <span>{vendor.host}</span>
            {rule.canEdit && (
              <>
                <button
                  type="button"
                  className={button}
                  disabled={send.busy}
                  onClick={() => void edit(vendor.host, vendor.state === "approved" ? "blocked" : "approved")}
                >
                  {vendor.state === "approved" ? "Block" : "Approve"}
                </button>
                <button
                  type="button"
                  className={button}
                  disabled={send.busy}
                  onClick={() => void edit(vendor.host, null)}
                >
                  Remove
                </button>
              </>
            )}
          </li>
        ))}
      </ul>
      {rule.canEdit && (
        <HostForm
          approveLabel="Approve for the team"
          blockLabel="Block for the team"
          busy={send.busy}
          error={send.error}
          onChange={edit}
        />
      )}
      {!rule.canEdit && send.error && <p className="text-sm text-red-400">{send.error}</p>}
      <p className="text-xs text-neutral-500">
        The rule is kept with your team at Quillmoor and checked by the agent on each member&apos;s computer
        before anything is signed. It covers what Quillmoor&apos;s agent buys. It does not hold the wallet:
        each member&apos;s wallet stays their own.
      </p>
    </div>
  );
}
