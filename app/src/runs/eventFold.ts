// Summaries of a run's events kept in step with them as they grow: only the events appended since
// the last look are added in, so an arriving event costs the same however long the run is.
import type { RunEventEnvelope } from "../agent/runs";

/**
 * Whether `next` begins with the events of `previous`. Events are only ever added to a run's list,
 * so one put before the last event of `previous` moves that event away from its index.
 */
export function extendsEvents(
  previous: readonly RunEventEnvelope[],
  next: readonly RunEventEnvelope[],
): boolean {
  const count = previous.length;
  return (
    count === 0 ||
    (next.length >= count && next[0] === previous[0] && next[count - 1] === previous[count - 1])
  );
}

/**
 * A summary folded over a growing list of events. `add` answers the summary with more events added
 * in, never changing the one it is given (the same one when they change nothing); events that do
 * not extend the last ones are folded afresh from `empty`.
 */
export class EventFold<S> {
  private events: readonly RunEventEnvelope[] = [];
  private summary: S;

  constructor(
    private readonly empty: S,
    private readonly add: (summary: S, added: readonly RunEventEnvelope[]) => S,
  ) {
    this.summary = empty;
  }

  of(events: readonly RunEventEnvelope[]): S {
    if (!extendsEvents(this.events, events)) {
      this.events = [];
      this.summary = this.empty;
    }
    if (events.length > this.events.length)
      this.summary = this.add(this.summary, events.slice(this.events.length));
    this.events = events;
    return this.summary;
  }
}
