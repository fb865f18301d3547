// What a query needs beside the snapshot: who asks, in which locale and zone, and when.
export interface QueryContext {
  userId: string;
  locale: string;
  timeZone: string;
  now: number;
  userName: (id: string) => string | undefined;
}
