// The rate list of the tax dialog: rates in basis points, without repeats, ascending, and
// the chosen one (the rate new documents start with).
export interface RateChoice {
  rates: number[];
  selected: number | null;
}

/** Adds a rate; it becomes the chosen one unless a chosen rate is still in the list. */
export function addRate(choice: RateChoice, rate: number): RateChoice {
  const rates = [...new Set([...choice.rates, rate])].sort((a, b) => a - b);
  const keep = choice.selected !== null && rates.includes(choice.selected);
  return { rates, selected: keep ? choice.selected : rate };
}

/** Removes a rate (never the only one); removing the chosen one chooses the first left. */
export function removeRate(choice: RateChoice, rate: number): RateChoice {
  if (choice.rates.length <= 1) return choice;
  const rates = choice.rates.filter((r) => r !== rate);
  const selected = choice.selected === rate || choice.selected === null ? rates[0] : choice.selected;
  return { rates, selected };
}
