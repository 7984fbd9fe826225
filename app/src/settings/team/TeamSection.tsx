// The "Team" section: the signed-in user's team, the invitations waiting for them, and, for the
// team's owner and admins, inviting, withdrawing, roles and removing.
import { AnimatePresence } from "motion/react";
import { useState, type FormEvent } from "react";
import { useTeam } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { webApi, type TeamAnswer, type TeamMember } from "../../hosted/webApi";
import { confirmAction } from "../../shell/dialogs";
import { ExpandItem, Reveal } from "../../ui/motionPresets";
import { mayManage, memberControls } from "./teamRoles";
import { useTeamAction } from "./useTeamAction";

type Team = NonNullable<TeamAnswer["team"]>;
type Run = (action: () => Promise<unknown>) => Promise<boolean>;

const button = "rounded border border-neutral-700 px-2 py-0.5 text-sm disabled:opacity-50";

function MemberLine({
  member,
  team,
  userId,
  running,
  run,
}: {
  member: TeamMember;
  team: Team;
  userId: string | undefined;
  running: boolean;
  run: Run;
}) {
  const controls = memberControls(member, team.role, userId);
  const own = member.userId === userId;
  const email = member.email || "(no email)";
  const remove = async () => {
    const question = own
      ? "Leave this team? You lose access to the projects shared with it."
      : `Remove ${email} from the team?`;
    if (await confirmAction(question)) await run(() => webApi.team.remove(member.userId));
  };
  return (
    <ExpandItem className="flex items-center gap-2 text-sm">
      <span>
        {email}
        {own && " (you)"}
      </span>
      {controls.roleChoice ? (
        <select
          aria-label={`Role of ${email}`}
          className="rounded border border-neutral-700 bg-neutral-900 px-1"
          value={member.role}
          disabled={running}
          onChange={(event) => void run(() => webApi.team.setRole(member.userId, event.target.value))}
        >
          <option value="member">member</option>
          <option value="admin">admin</option>
        </select>
      ) : (
        <span className="text-neutral-500">{member.role}</span>
      )}
      {controls.button && (
        <button type="button" className={button} disabled={running} onClick={() => void remove()}>
          {controls.button}
        </button>
      )}
    </ExpandItem>
  );
}

function InviteForm({ running, run }: { running: boolean; run: Run }) {
  const [email, setEmail] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (address === "" || running) return;
    if (await run(() => webApi.team.invite(address))) setEmail("");
  };
  return (
    <form className="flex flex-col gap-1" onSubmit={(event) => void submit(event)}>
      <label className="flex items-center gap-2 text-sm">
        Email to invite
        <input
          type="email"
          className="rounded border border-neutral-700 bg-transparent px-2 py-1"
          placeholder="name@example.com"
          value={email}
          disabled={running}
          onChange={(event) => setEmail(event.target.value)}
        />
        <button type="submit" className={button} disabled={email.trim() === "" || running}>
          Invite
        </button>
      </label>
      <p className="text-xs text-neutral-500">
        They get an email with what to do. The invitation also waits here, in their own Quillmoor, once they
        sign in with that email.
      </p>
    </form>
  );
}

export function TeamSection() {
  const session = useSession();
  const answer = useTeam(Boolean(session)).data;
  const { run, running, error } = useTeamAction();
  const heading = (name?: string) => (
    <h2 className="text-lg font-semibold">{name ? `Team · ${name}` : "Team"}</h2>
  );
  if (!session)
    return (
      <section className="flex flex-col gap-3">
        {heading()}
        <p className="text-sm text-neutral-400">Sign in above first.</p>
      </section>
    );
  const team = answer?.team ?? null;
  const invited = answer?.invited ?? [];
  const manager = mayManage(team?.role);
  return (
    <section className="flex flex-col gap-3">
      {heading(team?.name)}
      {!team && invited.length === 0 && (
        <p className="text-sm text-neutral-400">
          You are not in a team. A team&apos;s owner or admin can invite your email address.
        </p>
      )}
      {invited.map((invitation) => (
        <div
          key={invitation.id}
          className="flex items-center gap-2 rounded border border-neutral-700 px-3 py-2 text-sm"
        >
          <span>
            You are invited to join <b>{invitation.teamName}</b>.
          </span>
          <button
            type="button"
            className={button}
            disabled={running}
            onClick={() => void run(() => webApi.team.answer(invitation.id, "accept"))}
          >
            Join
          </button>
          <button
            type="button"
            className={button}
            disabled={running}
            onClick={() => void run(() => webApi.team.answer(invitation.id, "decline"))}
          >
            Decline
          </button>
        </div>
      ))}
      {team && (
        <ul className="flex flex-col gap-1">
          <AnimatePresence initial={false}>
            {team.members.map((member) => (
              <MemberLine
                key={member.userId}
                member={member}
                team={team}
                userId={session.user.id}
                running={running}
                run={run}
              />
            ))}
            {team.invitations.map((invitation) => (
              <ExpandItem key={`invitation-${invitation.id}`} className="flex items-center gap-2 text-sm">
                <span>{invitation.email}</span>
                <span className="text-neutral-500">invited, not joined yet</span>
                <button
                  type="button"
                  className={button}
                  disabled={running}
                  onClick={() => void run(() => webApi.team.revoke(invitation.id))}
                >
                  Withdraw
                </button>
              </ExpandItem>
            ))}
          </AnimatePresence>
        </ul>
      )}
      {manager && <InviteForm running={running} run={run} />}
      <Reveal kind="expand" className="text-sm text-red-400">
        {error}
      </Reveal>
    </section>
  );
}
